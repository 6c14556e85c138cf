#pragma once

#include <string>
#include <string_view>

#include "files/pending_file.h"
#include "files/shared_bytes.h"
#include "imaging/api/module_api.h"

namespace orvanta {

// What a run reads of the reduction option at its start.
struct ReductionSettings {
    bool is_resize_enabled = false;
    ResizeMode resize_mode = ResizeMode::percent;
    std::string resize_value_str;  // the entry's text of the chosen mode, unparsed
};

// One photo for the image facility, where a share is involved: its bytes
// where the run read them ahead (the source is on a share). The run makes
// every request of a share itself, so that it can tell a share that went
// silent.
struct PhotoJob {
    std::string src_path;
    std::string dest_path;
    const SharedBytes* fetched = nullptr;
};

// The image facility as the run sees it: reduces one photo into a file
// prepared beside dest_path, to be committed in the name's turn, or throws
// an exception whose what() describes the failure. Called from the run's
// workers, several at once. cores is how many the photo may keep busy: 1
// while other photos keep the rest busy, more when fewer photos are left
// than there are cores.
class ImageReducer {
public:
    virtual ~ImageReducer() = default;
    virtual PreparedFile prepare_image_resize(const std::string& src_path, const std::string& dest_path,
                                              const ReductionSettings& reduction, unsigned cores) const = 0;
    // The same for a photo of a share; a facility that cannot take its
    // bytes from memory reads the source itself.
    virtual PreparedFile reduce_photo(const PhotoJob& job, const ReductionSettings& reduction, unsigned cores) const {
        return prepare_image_resize(job.src_path, job.dest_path, reduction, cores);
    }
    // The run was cancelled: work under way is for names that will not be
    // handled, and may be ended at once.
    virtual void abandon_work() const {}
    // A run is about to reduce photos, at most `at_once` at a time: what
    // takes a while to start may start now, while the source is scanned.
    virtual void start_early(unsigned /*at_once*/) const {}
    // The run is over: what was kept for its photos (helpers and the
    // memory they keep) may go.
    virtual void run_over() const {}
};

// True when the name's extension, from its last dot on, is .jpg or .jpeg in
// any case: the names a run reduces. Dots at the very start of a name never
// begin an extension.
bool is_jpeg(std::string_view name);

// What the box of a run refused for want of the image facility names: the
// library it needs and the command that installs what is missing. Unless
// the facility says otherwise, what is missing is the module's package.
// Where the program came with an installer, the box names the installer's
// feature instead (installer_feature), with the command that adds it.
struct ImagingRemedy {
    std::string library = "libjpeg-turbo";
    std::string install_command = "sudo apt install orvanta-imaging";
    std::string installer_feature;
};

}  // namespace orvanta
