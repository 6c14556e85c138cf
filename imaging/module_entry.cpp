// The entry of the image reduction module, which the program loads at start
// when it is present. Plain C functions: no exception crosses them.
#include <unistd.h>

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "files/file_error.h"
#include "imaging/api/module_api.h"
#include "imaging/reduce_image.h"

namespace {

void describe(const orvanta::ImagingRequest& request, const char* text) {
    if (request.error == nullptr || request.error_size == 0) return;
    std::strncpy(request.error, text, request.error_size - 1);
    request.error[request.error_size - 1] = '\0';
}

// A temporary name must fit whole, or the program could not find the file.
void hand_over(orvanta::ImagingRequest& request, orvanta::PreparedFile& file) {
    const orvanta::PreparedFile::Handle handle = file.release();
    request.prepared_fd = handle.fd;
    if (handle.fd >= 0) return;
    if (request.prepared_path == nullptr || handle.temp_path.size() >= request.prepared_path_size) {
        ::unlink(handle.temp_path.c_str());
        throw std::length_error("画像の縮小結果の受け渡しに失敗しました");
    }
    std::memcpy(request.prepared_path, handle.temp_path.c_str(), handle.temp_path.size() + 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t orvanta_imaging_api_version() {
    return orvanta::kImagingApiVersion;
}

extern "C" __attribute__((visibility("default"))) int orvanta_imaging_reduce(orvanta::ImagingRequest* request) {
    if (request == nullptr || request->version != orvanta::kImagingApiVersion ||
        request->size < sizeof(orvanta::ImagingRequest)) {
        return 1;
    }
    try {
        orvanta::PreparedFile file = orvanta::prepare_image_resize(request->src_path, request->dest_path,
                                                                   request->mode, request->value_text,
                                                                   {request->quality, (request->flags & orvanta::kImagingOneCore) != 0});
        hand_over(*request, file);
        return 0;
    } catch (const orvanta::FileError& failure) {
        describe(*request, failure.what());
        request->error_number = failure.error_number();
        request->error_in_destination = failure.in_destination() ? 1 : 0;
    } catch (const std::exception& failure) {
        describe(*request, failure.what());
    } catch (...) {
        describe(*request, "画像の縮小に失敗しました");
    }
    return 1;
}
