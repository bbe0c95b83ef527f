#pragma once

#include "scope/scope_fixture.h"

#include "screen_models/business_settings/business_settings_model.h"

namespace business_test {

using namespace scope_test;

inline const QByteArray kCapabilitiesPath = "/api/v1/menu/tenant-capabilities";
inline const QByteArray kBrandsPath = "/api/v1/menu/brands";
inline const QByteArray kMyBranchesPath = "/api/v1/menu/branches/me";
inline const QByteArray kBranchesPath = "/api/v1/menu/branches";
inline const QByteArray kUsagePath = "/api/v1/admin/onboarding-usage";
inline const QByteArray kProfilePath = "/api/v1/menu/business-profile";
inline const QByteArray kProfileLinksPath = "/api/v1/admin/business-profile/social-media-links";

inline QByteArray brandLinksPath(const QString &brandId)
{
    return "/api/v1/menu/brands/" + brandId.toUtf8() + "/social-media-links";
}

// The answers a card load needs: a tenant that may or may not require brands, brand A listed
// or no brand at all, branches of brands A and B, and a usage count against the limit.
struct TenantScript {
    bool brandRequired = false;
    bool withBrand = true;
    QByteArray usedBranches = "2"; // the JSON literal of "branches" in the usage answer; empty: absent
    int branchLimit = 3;
};

inline void serveTenant(FakeBackend &backend, const TenantScript &script)
{
    backend.on("GET", kCapabilitiesPath,
               FakeBackend::json(200, QStringLiteral(R"({"tenantId":"t-1","brandOnboardingEnabled":true,)"
                                                     R"("brandRequired":%1,"maxBranches":%2})")
                                          .arg(script.brandRequired ? QStringLiteral("true") : QStringLiteral("false"))
                                          .arg(script.branchLimit)
                                          .toUtf8()));
    const QByteArray brandA = QStringLiteral(R"({"id":"%1","name":"Copper Pot","contactNumber":"+92 300 1111111",)"
                                             R"("socialMediaLinks":{"facebook":"https://facebook.com/copper"},)"
                                             R"("isActive":true,"sortOrder":1})")
                                  .arg(kBrandA)
                                  .toUtf8();
    backend.on("GET", kBrandsPath, FakeBackend::json(200, script.withBrand ? QByteArray("{\"content\":[" + brandA + "]}") : QByteArray("{\"content\":[]}")));
    backend.on("GET", kMyBranchesPath,
               FakeBackend::json(200, QStringLiteral(R"({"branches":[{"id":"%1","brandId":"%2"}]})").arg(kBranch1, kBrandA).toUtf8()));
    backend.on("GET", kBranchesPath,
               FakeBackend::json(200, QStringLiteral(R"({"content":[{"id":"%1","brandId":"%2","name":"Gulberg","phone":"+92 42 1"},)"
                                                     R"({"id":"%3","brandId":"%4","name":"Clifton","isActive":false}]})")
                                          .arg(kBranch1, kBrandA, kBranch2, kBrandB)
                                          .toUtf8()));
    backend.on("GET", kUsagePath,
               FakeBackend::json(200, script.usedBranches.isEmpty() ? QByteArray("{}") : QByteArray("{\"branches\":" + script.usedBranches + "}")));
    backend.on("GET", kProfilePath,
               FakeBackend::json(200, R"({"businessName":"Demo Foods","contactNumber":"+92 300 0000000",)"
                                      R"("socialMediaLinks":{"youtube":"https://youtube.com/@demo"}})"));
}

// Answers the card's dialogs as scripted and records what they were opened with.
class FakeBusinessUi : public BusinessSettingsUi
{
public:
    bool branchFormResult = false;
    QList<BranchFormParams> branchForms;
    // Typed into the links dialog before its save runs; no entries: the dialog is cancelled.
    QHash<QString, QString> typedLinks;
    int linkDialogs = 0;

    QCoro::Task<bool> openBranchForm(BranchFormParams params) override
    {
        branchForms.append(std::move(params));
        co_return branchFormResult;
    }
    QCoro::Task<bool> openSocialLinks(SocialLinksFormModel *form) override
    {
        ++linkDialogs;
        if (typedLinks.isEmpty())
            co_return false;
        for (auto it = typedLinks.cbegin(); it != typedLinks.cend(); ++it)
            form->setText(it.key(), it.value());
        QCoro::Task<bool> saving = form->save();
        co_return co_await std::move(saving);
    }
};

} // namespace business_test
