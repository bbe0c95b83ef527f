// Catalog transfer previews and results, saved transfer requests, and the data export answers
// (jobs, usage, the history page) with the recent-exports list built from them.
#include "fuzz_support.h"
#include "models/catalog_transfer.h"
#include "models/data_export.h"

#include <chrono>

namespace {

// A fixed moment, so a finding replays the same way.
const std::chrono::system_clock::time_point catalogExportsFuzzNow{std::chrono::seconds(1781000000)};

// Reads the same map as a preview, as a result and as a saved request. The values read are thrown
// away, because running the accessors on arbitrary input is the test; only the saved request has
// its outcome checked.
void catalogExportsFuzzTransfer(const bj::object &map)
{
    const CatalogTransferPreview preview(map);
    (void)preview.warnings();
    // The map's own keys serve as names to count, so lookups hit entries that exist, whatever the
    // input calls them.
    for (const auto &entry : map)
        (void)preview.count(entry.key());
    (void)preview.items();
    (void)preview.categories();
    (void)preview.conflicts();
    (void)preview.inventoryLinked();
    (void)preview.canExecute();

    const CatalogTransferResult result(map);
    (void)result.id();
    (void)result.operation();
    for (const auto &entry : map)
        (void)result.mappings(entry.key());

    // A map that restore() refuses with a format error is an ordinary outcome and ends this part
    // quietly.
    try {
        const CatalogTransferRequest request = CatalogTransferRequest::restore(map);
        (void)request.body();
        (void)request.requestId();
        (void)request.operation();
        (void)request.validate();
        // What was saved reads back as the same request.
        const std::optional<bj::value> stored = parseJson(request.storedText());
        // Checked first because the next line dereferences the parsed value and takes it as an
        // object.
        FUZZ_CHECK(stored && stored->is_object());
        FUZZ_CHECK(CatalogTransferRequest::restore(stored->as_object()) == request);
    } catch (const CatalogTransferFormatError &) {
    }
}

// Runs the map through the job, usage and history page readers, all against the fixed moment, so
// expiry does not depend on when the input is run.
void catalogExportsFuzzExports(const bj::object &map)
{
    // The map itself is the first job, followed by each object found in its top-level arrays. An
    // input like {"a":[{},1,{}]} gives three jobs: the map and the two objects, with the number
    // skipped.
    QList<DataExportJob> jobs{DataExportJob(map)};
    for (const auto &entry : map)
        if (entry.value().is_array())
            for (const bj::value &element : entry.value().get_array())
                if (element.is_object())
                    jobs.append(DataExportJob(element.get_object()));
    for (const DataExportJob &job : jobs) {
        (void)job.id();
        (void)job.status();
        (void)job.dataset();
        (void)job.label();
        (void)job.statusLabel();
        (void)job.files();
        (void)job.rows();
        (void)job.filters();
        // A date may be missing, but one that is returned has to be valid.
        if (const std::optional<QDateTime> at = job.createdAt())
            FUZZ_CHECK(at->isValid());
        if (const std::optional<QDateTime> at = job.expiresAt())
            FUZZ_CHECK(at->isValid());
        (void)job.downloadAvailable();
        (void)job.pending();
        (void)job.successfulAndUnexpired(catalogExportsFuzzNow);
        (void)validateExportFilters(job.filters(), 31, catalogExportsFuzzNow);
    }
    // The recent list holds at most 15 entries, however many jobs the input carries.
    FUZZ_CHECK(recentSuccessfulExports(jobs, catalogExportsFuzzNow).size() <= 15);

    // Stays at 31 when the usage answer is refused; otherwise the input's own limit is used for
    // the filter check below.
    qint64 maxDays = 31;
    try {
        const DataExportUsage usage(map);
        (void)usage.enabled();
        (void)usage.maxQueuedJobs();
        maxDays = usage.maxDays();
        (void)usage.retentionDays();
        (void)usage.blockedReason();
    } catch (const DataExportFormatError &) {
    }
    (void)validateExportFilters(map, maxDays, catalogExportsFuzzNow);
    try {
        // The page reader builds its own job list from the reply, so the limit of 15 is checked
        // again on that path.
        const DataExportPage page = DataExportPage::fromReply(map);
        FUZZ_CHECK(recentSuccessfulExports(page.jobs, catalogExportsFuzzNow).size() <= 15);
    } catch (const DataExportFormatError &) {
    }
}

} // namespace

// Input that yields no object is skipped. Otherwise both groups of readers get the same map, so
// one input can reach either.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<bj::object> map = fuzz::object(data, size);
    if (!map)
        return 0;
    catalogExportsFuzzTransfer(*map);
    catalogExportsFuzzExports(*map);
    return 0;
}
