#pragma once

#include <QString>

#include "lens/core/sprite_bitmap.h"

/// Loads the picture file `fileName` (a relative name is taken from the current directory) as a
/// sprite. A name ending in ".bmp", in any case, goes through the project's bitmap decoder; any
/// other file is read by Qt's image readers (PNG, JPEG, the first frame of a GIF, ...), where a
/// pixel less than half opaque becomes black background. Only regular files are opened, and a
/// picture larger than the decoder's maximum is refused before it is decoded.
/// Throws bitmap::LoadError whose what() is the message for the error box.
lens::SpriteBitmap LoadPicture(const QString& fileName);

/// Keeps what Qt's image readers pass on from the image libraries about a damaged file (libpng
/// warnings, "Corrupt JPEG data", libtiff warnings) out of the log: the program reports a picture
/// it cannot read once, in its own words. Rules in QT_LOGGING_RULES still turn them back on.
void QuietImageReaders();

/// The name filter for an open dialog: "Pictures (*.bmp *.png ...)" with every format Qt can
/// read, then "All files (*)", separated by ";;".
QString PictureFileFilter();
