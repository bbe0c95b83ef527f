/*
 * Holds the state of the form that adds or edits a brand and turns it into one create or update
 * request. Texts are kept raw in an array indexed by Field; draftBrand() trims and parses them,
 * and save() checks that draft, compares it with the stored brand, sends it and then reloads the
 * shared brand and branch services. The logo travels beside the draft as bytes that pickLogo() has
 * prepared. Saving and picking exclude each other through m_saving and m_picking, and since the
 * form can close during a wait, the coroutines watch it through a QPointer.
 */
#include "screen_models/brand_management/brand_form_model.h"

#include "api/admin_api_service.h"
#include "platform/file_picker.h"
#include "screen_models/brand_management/tenant_onboarding_model.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/brand_type_tags_service.h"
#include "services/restaurant_brand_service.h"
#include "services/tenant_capabilities_service.h"
#include "utils/brand_logo_image_optimizer.h"

#include <QPointer>
#include <QRegularExpression>

BrandFormFeedback::~BrandFormFeedback() = default;

const QString BrandFormModel::limitsMessage = QStringLiteral("Enter a business name (max 255). Contact max 50; business type max 100; owner fields max 255.");
const QString BrandFormModel::logoRequiredMessage = QStringLiteral("Upload a business logo before saving.");
const QString BrandFormModel::unreadableImageMessage = QStringLiteral("Unable to read this image. Please choose another square image.");

BrandFormModel::BrandFormModel(std::optional<RestaurantBrand> brand, BrandFormFeedback *feedback, QObject *parent)
    : QObject(parent), m_brand(std::move(brand)), m_feedback(feedback)
{
    // A new brand starts with empty texts. m_brand stays unset for the life of the form, and that
    // is how later code tells adding from editing.
    if (!m_brand)
        return;
    const RestaurantBrand &b = *m_brand;
    m_texts[int(Field::name)] = b.name();
    m_texts[int(Field::ownerName)] = b.ownerName().value_or(QString());
    m_texts[int(Field::ownerContact)] = b.ownerContact().value_or(QString());
    m_texts[int(Field::contactNumber)] = b.contactNumber().value_or(QString());
    m_texts[int(Field::slug)] = b.slug();
    m_texts[int(Field::description)] = b.description();
    m_texts[int(Field::sortOrder)] = QString::number(b.sortOrder());
    m_businessType = b.businessType().value_or(QString());
}

QString BrandFormModel::text(Field field) const
{
    return m_texts[int(field)];
}

void BrandFormModel::setText(Field field, const QString &text)
{
    m_texts[int(field)] = text;
    // The form error is dropped as soon as the name is edited; edits to other fields leave it
    // until a later save. The changed signal is sent just for that, not for ordinary typing.
    if (field == Field::name && m_formError) {
        m_formError.reset();
        Q_EMIT changed();
    }
}

// The order of the tests matters: a newly picked logo counts even when the stored one was marked
// as removed, and that mark hides the stored address.
bool BrandFormModel::hasLogo() const
{
    if (m_logoBytes)
        return true;
    if (m_removeLogo)
        return false;
    return m_brand && !m_brand->logoUrl().trimmed().isEmpty();
}

std::optional<QString> BrandFormModel::logoStatusText() const
{
    if (m_logoBytes)
        return QStringLiteral("New logo selected");
    if (m_removeLogo)
        return QStringLiteral("Select a replacement logo before saving.");
    return std::nullopt;
}

// The pattern admits an optional sign and ASCII digits, so "-3" gives -3 while "1.5" gives 0. A
// number too large for 64 bits, such as twenty nines, passes the pattern but fails the conversion
// and also gives 0.
qint64 BrandFormModel::parseSortOrder(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+\\z"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? value : 0;
}

// Optional fields left blank become empty strings here, where the stored brand may hold no value;
// the comparison in save() treats the two as equal. The logo is not part of the draft.
RestaurantBrand BrandFormModel::draftBrand() const
{
    RestaurantBrand::Fields f;
    f.id = m_brand ? m_brand->id() : QString();
    f.name = text(Field::name).trimmed();
    f.slug = text(Field::slug).trimmed();
    f.description = text(Field::description).trimmed();
    f.businessType = m_businessType.trimmed();
    f.ownerName = text(Field::ownerName).trimmed();
    f.ownerContact = text(Field::ownerContact).trimmed();
    f.contactNumber = text(Field::contactNumber).trimmed();
    f.sortOrder = parseSortOrder(text(Field::sortOrder));
    // The form has no control for the active state or the featured content type, so an edit
    // carries the brand's own values along. A new brand starts active.
    f.isActive = m_brand ? m_brand->isActive() : true;
    if (m_brand)
        f.featuredContentType = m_brand->featuredContentType();
    return RestaurantBrand(std::move(f));
}

void BrandFormModel::removeLogo()
{
    if (m_saving || m_picking || !hasLogo())
        return;
    m_logoError.reset();
    m_logoBytes.reset();
    // The mark is set just when there is a stored logo to hide. On a new brand, dropping the
    // picked bytes is enough and the mark stays false.
    m_removeLogo = m_brand && !m_brand->logoUrl().trimmed().isEmpty();
    Q_EMIT changed();
}

QCoro::Task<void> BrandFormModel::pickLogo()
{
    if (m_saving || m_picking)
        co_return;
    QPointer<BrandFormModel> self(this);
    // While this is set, save(), removeLogo() and a second pick return at once, so the logo cannot
    // change under them.
    m_picking = true;
    m_logoError.reset();
    Q_EMIT changed();
    try {
        QCoro::Task<std::optional<PickedFile>> picking = FilePicker::instance().pickImage();
        const std::optional<PickedFile> picked = co_await std::move(picking);
        // The picker may deliver the content itself or just a path; in the second case the file is
        // read here. A cancelled pick gives neither, and the current logo stays.
        QByteArray bytes = picked ? picked->bytes : QByteArray();
        if (picked && bytes.isEmpty())
            bytes = FilePicker::readFile(picked->path);
        if (self && picked && !bytes.isEmpty()) {
            QCoro::Task<QByteArray> preparing = BrandLogoImageOptimizer::prepare(bytes);
            const QByteArray png = co_await std::move(preparing);
            if (self) {
                // The members change only after the image has been prepared, so a failed
                // preparation keeps the logo chosen before. A new logo also lifts the removal
                // mark.
                m_logoBytes = png;
                m_removeLogo = false;
            }
        }
    } catch (const ImageFormatError &e) {
        // A format error carries its own text for the user; other failures get the general
        // unreadable message. This handler must come before the catch-all to be reached.
        if (self)
            m_logoError = e.message();
    } catch (...) {
        if (self)
            m_logoError = unreadableImageMessage;
    }
    if (!self)
        co_return;
    m_picking = false;
    Q_EMIT changed();
}

QCoro::Task<BrandFormModel::SaveOutcome> BrandFormModel::save(QString businessType)
{
    if (m_saving || m_picking || !TenantOnboardingCardModel::isOwnerSession())
        co_return SaveOutcome::none;
    QPointer<BrandFormModel> self(this);
    m_businessType = businessType;
    const RestaurantBrand draft = draftBrand();
    // Lengths are counted in UTF-16 units after trimming, and the limit itself is allowed: a
    // contact number of 50 passes and one of 51 fails.
    const auto longer = [](const std::optional<QString> &value, int limit) {
        return value.value_or(QString()).size() > limit;
    };
    if (draft.name().isEmpty() || draft.name().size() > 255 || longer(draft.contactNumber(), 50)
        || draft.slug().size() > 255 || longer(draft.businessType(), 100) || longer(draft.ownerName(), 255)
        || longer(draft.ownerContact(), 255)) {
        m_formError = limitsMessage;
        Q_EMIT changed();
        co_return SaveOutcome::none;
    }
    // The shortcut applies to an edit without a new logo, because comparing the texts could not
    // show that the picture changed.
    if (m_brand && !m_logoBytes) {
        const RestaurantBrand &b = *m_brand;
        // A missing value and a blank one count as the same, so opening and saving an untouched
        // form sends nothing.
        const auto same = [](const std::optional<QString> &a, const std::optional<QString> &c) {
            return a.value_or(QString()).trimmed() == c.value_or(QString()).trimmed();
        };
        if (draft.name() == b.name().trimmed() && draft.slug() == b.slug().trimmed()
            && draft.description() == b.description().trimmed() && same(draft.businessType(), b.businessType())
            && same(draft.ownerName(), b.ownerName()) && same(draft.ownerContact(), b.ownerContact())
            && same(draft.contactNumber(), b.contactNumber()) && draft.sortOrder() == b.sortOrder())
            co_return SaveOutcome::unchanged;
    }
    const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
    if (!self || !token || token->trimmed().isEmpty())
        co_return SaveOutcome::none;
    m_saving = true;
    m_saveError.reset();
    Q_EMIT changed();
    BrandFormFeedback *feedback = m_feedback;
    const bool adding = !m_brand;
    // Separates a failed write from a failed reload after a successful write; the two end
    // differently for a new brand.
    bool written = false;
    std::exception_ptr failure;
    try {
        const bj::object payload = draft.toPayload();
        if (adding) {
            // The quota is checked just before a create, because an edit takes no further brand
            // slot. If the check throws, the create is not sent.
            QCoro::Task<void> check = TenantCapabilitiesService::instance().requireCapacity(QStringLiteral("brands"));
            co_await std::move(check);
            if (!self)
                co_return SaveOutcome::none;
            QCoro::Task<bj::object> creating = AdminApiService::instance().createRestaurantBrand(*token, payload, m_logoBytes);
            co_await std::move(creating);
        } else {
            QCoro::Task<bj::object> updating = AdminApiService::instance().updateRestaurantBrand(*token, m_brand->id(), payload, m_logoBytes);
            co_await std::move(updating);
        }
        written = true;
        if (!self)
            co_return SaveOutcome::none;
        // Brands and branches live in shared services used outside this form, so they are reloaded
        // before the outcome is reported. A failure here is caught below with written already
        // true.
        QCoro::Task<QList<RestaurantBrand>> brands = RestaurantBrandService::instance().refresh();
        co_await std::move(brands);
        QCoro::Task<void> branches = BranchService::instance().refreshBranches();
        co_await std::move(branches);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return SaveOutcome::none;
    m_saving = false;
    if (!failure) {
        Q_EMIT changed();
        feedback->showInfo(adding ? QStringLiteral("Restaurant created.") : QStringLiteral("Restaurant updated."));
        co_return SaveOutcome::saved;
    }
    const QString message = brandTypeError(failure);
    if (written && adding) {
        // The brand exists now: leaving Save armed would create it a second time.
        Q_EMIT changed();
        feedback->showError(message);
        co_return SaveOutcome::saved;
    }
    // An edit whose write went through but whose reload failed ends here too. The form stays open,
    // and saving again sends the same update to the same brand id.
    m_saveError = message;
    Q_EMIT changed();
    // The picker reads saveError() when it gets this signal, so the text has to be stored first.
    Q_EMIT saveFailed();
    feedback->showError(message);
    co_return SaveOutcome::none;
}
