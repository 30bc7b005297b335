#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace bitmap {

/// Raised when a picture cannot be loaded; what() is the message shown to the user.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The messages the decoder refuses a picture with.

/// The bytes end before a header or table they promise.
inline constexpr const char* StreamReadMessage = "Stream read error";
/// The bytes are not a picture the decoder accepts.
inline constexpr const char* InvalidBitmapMessage = "Bitmap image is not valid";

/// The system's out-of-memory error, for a picture larger than the maximum or one there is no
/// room for: "System Error.  Code: 12.\nCannot allocate memory" on Linux.
inline std::string OutOfMemoryMessage()
{
    return "System Error.  Code: " + std::to_string(ENOMEM) + ".\n" + std::strerror(ENOMEM);
}

}  // namespace bitmap
