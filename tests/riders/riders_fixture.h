#pragma once

#include "support/fake_backend.h"

#include "platform/fake_clock.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "platform/url_launcher.h"
#include "utils/json/json.h"

#include <QString>

inline const QString kBranchA = QStringLiteral("0d1f4c2a-6b3e-4c8d-9a1b-2c3d4e5f6a01");
inline const QString kBranchB = QStringLiteral("0d1f4c2a-6b3e-4c8d-9a1b-2c3d4e5f6a02");

// A loopback back end, in-memory preferences and secrets, a hand-driven clock and a recording
// URL launcher, with the services the rider features touch reset around each test.
class RidersFixture
{
public:
    RidersFixture();
    ~RidersFixture();

    // A restored session of that role ("TENANT_OWNER", "RIDER", ...), with branch A selected.
    void signIn(const QString &role);
    void signOut();
    void selectBranch(const std::optional<QString> &branchId);

    FakeBackend backend;
    MemoryPreferencesStore prefs;
    MemorySecureStore secrets;
    FakeClock clock;
    FakeUrlLauncher launcher;
};

// Parsed JSON text, for comparing bodies and building fixtures.
bj::value json(const QByteArray &text);
bj::object object(const QByteArray &text);
// The recorded body normalised (parsed and written again), or a marker when it is not JSON.
QByteArray normalisedJson(const QByteArray &body);
