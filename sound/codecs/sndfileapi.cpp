/*
 * Binds libsndfile's functions at run time, once, on the first request; later calls reuse that
 * outcome, failure included.
 */
#include "sound/codecs/sndfileapi.h"

#include "platform/sharedlib.h"
#include "sound/codecs/sndfilereader.h"

namespace {

std::string librarySoname = "libsndfile.so.1";

}  // namespace

const TSndfileApi* SndfileApi(std::string& error) {
    static TSharedLibrary library{librarySoname.c_str()};
    static TSndfileApi api;
    static const bool bound =
        library.Load() && library.Bind(api.open, "sf_open_virtual") &&
        library.Bind(api.readShort, "sf_readf_short") &&
        library.Bind(api.readInt, "sf_readf_int") &&
        library.Bind(api.readDouble, "sf_readf_double") &&
        library.Bind(api.writeShort, "sf_writef_short") && library.Bind(api.seek, "sf_seek") &&
        library.Bind(api.close, "sf_close") && library.Bind(api.error, "sf_error") &&
        library.Bind(api.strerror, "sf_strerror");
    // Set on each failed call, not just the first.
    if (!bound) error = library.Error();
    return bound ? &api : nullptr;
}

// Must come before the first SndfileApi call, which fixes the library name for good.
void UseSndfileLibrary(const std::string& soname) { librarySoname = soname; }
