#pragma once

#include <string>

#include "bitmap/bmp_errors.h"

namespace bitmap {

/// The error for a picture file that cannot be used: `<what> "<full path>". <reason>`, where the
/// full path is `fileName` joined to the current directory unless it is absolute, and the reason
/// loses its final full stop.
LoadError FileError(const std::string& what, const std::string& fileName, std::string reason);

/// The error "Cannot open file "<full path>". <reason>".
LoadError OpenError(const std::string& fileName, std::string reason);

/// Opens the picture file `fileName` (a relative name is taken from the current directory) for
/// reading and returns its descriptor, which the caller closes. Only a regular file is opened;
/// anything else is refused with what it is. The open never waits: a named pipe without a
/// writer would otherwise block it for ever. Throws the OpenError with the system's reason.
int OpenPictureFile(const std::string& fileName);

}  // namespace bitmap
