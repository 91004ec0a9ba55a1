/*
 * Builds the value one job runs with from the settings store and the row's own record, at the
 * job's start.
 */
#include "app/jobs/job_settings.h"

#include "app/output/app_folders.h"

JobSettings MakeJobSettings(const OutParamManager& store, const CompressParam& row) {
    JobSettings job;
    job.session = store.sessiontype;
    job.param = row;
    job.nextToSource = store.needsourcedir;
    job.productSubfolder = store.createdir;
    job.outputDir = store.output;
    // Outputs beside their sources keep the store's folder here; the sub-folder choice travels in
    // productSubfolder instead.
    if (!store.needsourcedir && store.createdir) {
        job.outputDir = GetProductOutputDir(store.output, false);
    }
    job.hardwareAllowed = store.hwconfig;
    return job;
}
