// The entry points of libsndfile that the codecs use, bound once from the
// library opened the first time a sound needs it. For the codecs' own
// units: it is the one place outside them that would see libsndfile's
// header.
#pragma once

#include <sndfile.h>

#include <string>

struct TSndfileApi {
    decltype(&sf_open_virtual) open = nullptr;
    decltype(&sf_readf_short) readShort = nullptr;
    decltype(&sf_readf_int) readInt = nullptr;
    decltype(&sf_readf_double) readDouble = nullptr;
    decltype(&sf_writef_short) writeShort = nullptr;
    decltype(&sf_seek) seek = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_error) error = nullptr;
    decltype(&sf_strerror) strerror = nullptr;
};

// The bound entry points; null, with the loader's text in `error`, when the
// library or one of its symbols is missing.
const TSndfileApi* SndfileApi(std::string& error);
