#pragma once

#include "support/coro_test.h"

#include "platform/clock.h"
#include "platform/fake_clock.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/admin_appearance_service.h"
#include "theme/app_motion.h"
#include "navigation/app_navigator.h"
#include "theme/form_factor.h"

#include <QWidget>

#include <memory>

// A window holding one navigator, with animations off, a fresh appearance service on a
// memory store, and optionally a fake clock. Restores every global it touches.
struct FrameFixture {
    explicit FrameFixture(QSize windowSize = QSize(1100, 700), bool fakeClock = false)
    {
        AppMotion::setAnimationsEnabled(false);
        PreferencesStore::setInstance(&store);
        // The root application restores the saved session: never from the desktop keyring,
        // whose slow or failing answer would arrive after the fixture is gone.
        SecureStore::setInstance(&secrets);
        AdminAppearanceService::setInstance(&appearance);
        if (fakeClock) {
            clock = std::make_unique<FakeClock>();
            Clock::setInstance(clock.get());
        }
        // Loaded up front, so the root application's after-first-frame load is a no-op.
        runTaskVoid(appearance.load());
        window = std::make_unique<QWidget>();
        window->resize(windowSize);
        navigator = new AppNavigator(window.get());
        navigator->setGeometry(QRect(QPoint(0, 0), windowSize));
        window->show();
    }

    ~FrameFixture()
    {
        window.reset();
        if (clock)
            Clock::setInstance(nullptr);
        AdminAppearanceService::setInstance(nullptr);
        PreferencesStore::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
        FormFactorRules::setForced(std::nullopt);
        AppMotion::setAnimationsEnabled(true);
    }

    MemoryPreferencesStore store;
    MemorySecureStore secrets;
    AdminAppearanceService appearance{&store};
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<QWidget> window;
    AppNavigator *navigator = nullptr;
};
