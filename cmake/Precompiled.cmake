# Precompiled headers: the Qt classes nearly every file uses, not whole modules,
# because a huge precompiled header costs seconds to load for every object file.
set(KORVELIN_PCH_QT
  <QObject> <QString> <QStringList> <QList> <QHash> <QMap> <QSet> <QVariant>
  <QByteArray> <QPointer> <QTimer> <QDateTime> <QUrl> <QDebug>
  <QWidget> <QLabel> <QPushButton> <QBoxLayout> <QPainter>
  <functional> <memory> <optional> <vector> <algorithm>)
set(KORVELIN_PCH_APP
  ${KORVELIN_PCH_QT}
  <QNetworkReply> <QNetworkAccessManager> <QCoroTask>)

function(korvelin_use_pch target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if("QCoro6::Core" IN_LIST libs OR "App" IN_LIST libs)
    target_precompile_headers(${target} PRIVATE ${KORVELIN_PCH_APP})
  else()
    target_precompile_headers(${target} PRIVATE ${KORVELIN_PCH_QT})
  endif()
endfunction()
