/*
 * Puts a sprite through the frame code's own brightness test and words the warning, with the file
 * name in place of %1.
 */
#include "bright_check.h"

#include "lens/core/frame.h"

std::optional<QString> NothingBrightWarning(const lens::SpriteBitmap& sprite,
                                            const QString& fileName)
{
    if (lens::HasBrightPixel(sprite)) {
        return std::nullopt;
    }
    return QStringLiteral("No pixel of \"%1\" is bright enough to be drawn: only white, pale "
                          "blue and violet pixels are")
        .arg(fileName);
}
