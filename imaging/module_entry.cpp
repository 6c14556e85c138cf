// The entry of the image facility module, which the program loads at start
// when it is present. A plain C function: no exception crosses it.
#include <cstddef>
#include <cstring>
#include <exception>

#include "imaging/module_api.h"
#include "imaging/reduce_image.h"

extern "C" __attribute__((visibility("default"))) int orvanta_imaging_reduce(const char* src_path,
                                                                            const char* dest_path, int pixel_mode,
                                                                            const char* val_str, char* error,
                                                                            std::size_t error_size) {
    try {
        orvanta::process_image_resize(src_path, dest_path,
                                      pixel_mode != 0 ? orvanta::ResizeMode::pixel : orvanta::ResizeMode::percent,
                                      val_str);
        return 0;
    } catch (const std::exception& failure) {
        std::strncpy(error, failure.what(), error_size - 1);
        error[error_size - 1] = '\0';
    } catch (...) {
        std::strncpy(error, "画像の縮小に失敗しました", error_size - 1);
        error[error_size - 1] = '\0';
    }
    return 1;
}
