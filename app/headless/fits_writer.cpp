#include "fits_writer.h"

#include <QFile>
#include <QFileInfo>

#include <fitsio.h>

#include <variant>
#include <vector>

#include "lens/models/overloaded.h"

namespace {

/// A CFITSIO call failed with this status.
struct FitsError {
    int status = 0;
};

/// Throws the status of the last CFITSIO call, if it failed.
void Check(int status)
{
    if (status != 0) {
        throw FitsError{status};
    }
}

void WriteKey(fitsfile* file, const char* name, const char* value, const char* comment)
{
    int status = 0;
    fits_write_key(file, TSTRING, name, const_cast<char*>(value), comment, &status);
    Check(status);
}

void WriteKey(fitsfile* file, const char* name, double value, const char* comment)
{
    int status = 0;
    fits_write_key(file, TDOUBLE, name, &value, comment, &status);
    Check(status);
}

void WriteKey(fitsfile* file, const char* name, long long value, const char* comment)
{
    int status = 0;
    fits_write_key(file, TLONGLONG, name, &value, comment, &status);
    Check(status);
}

/// MODEL and the parameters of the model, each under its own keyword.
void WriteModel(fitsfile* file, const lens::LensModel& model)
{
    std::visit(lens::Overloaded{
                   [file](const lens::PointMass& lens) {
                       WriteKey(file, "MODEL", "point mass", "lens model");
                       WriteKey(file, "RRADIUS", lens.RingRadius, "ring radius R, pixels");
                   },
                   [file](const lens::BinaryLens& lens) {
                       WriteKey(file, "MODEL", "binary", "lens model");
                       WriteKey(file, "RRADIUS", lens.RingRadius,
                                "ring radius R of the whole mass, pixels");
                       WriteKey(file, "MASSRAT", lens.MassRatio, "mass ratio q = m2 / m1");
                       WriteKey(file, "SEPARAT", lens.Separation, "separation s, in R");
                       WriteKey(file, "ANGLE", lens.AngleDegrees,
                                "axis from m1 to m2, degrees from +x");
                   },
                   [file](const lens::IsothermalSphere& lens) {
                       WriteKey(file, "MODEL", "isothermal sphere", "lens model");
                       WriteKey(file, "RRADIUS", lens.RingRadius, "ring radius R, pixels");
                   },
               },
               model);
}

/// A linear world coordinate: the source-plane position in ring radii from the lens centre.
/// Map pixel (x, y), counted from the top, is FITS pixel (x + 1, Height - y).
void WriteWorldCoordinate(fitsfile* file, const lens::MagnificationMap& map)
{
    const double ring = lens::RingRadiusOf(map.Model);
    const bool scaled = ring > 0;
    const double step = scaled ? 1 / ring : 1;
    const char* unit = scaled ? "ring radius" : "pixel";
    WriteKey(file, "CTYPE1", "BETA_X", "source-plane x");
    WriteKey(file, "CTYPE2", "BETA_Y", "source-plane y");
    WriteKey(file, "CRPIX1", map.Area.CenterX + 1, "the lens centre");
    WriteKey(file, "CRPIX2", map.Area.Height - map.Area.CenterY, "the lens centre");
    WriteKey(file, "CRVAL1", 0.0, "");
    WriteKey(file, "CRVAL2", 0.0, "");
    WriteKey(file, "CDELT1", step, "one pixel");
    WriteKey(file, "CDELT2", step, "one pixel");
    WriteKey(file, "CUNIT1", unit, "");
    WriteKey(file, "CUNIT2", unit, "");
}

void WriteImage(fitsfile* file, const lens::MagnificationMap& map)
{
    int status = 0;
    long axes[2] = {map.Area.Width, map.Area.Height};
    fits_create_img(file, FLOAT_IMG, 2, axes, &status);
    Check(status);
    WriteModel(file, map.Model);
    WriteKey(file, "RAYSPP", static_cast<long long>(map.RaysPerSide),
             "rays per side of a lens-plane pixel");
    WriteKey(file, "RAYSHOT", static_cast<long long>(map.RaysShot), "rays shot");
    WriteKey(file, "RAYLAND", static_cast<long long>(map.RaysLanded), "rays landed in the map");
    WriteWorldCoordinate(file, map);
    // FITS row 1 is the bottom row of the map.
    for (long row = 1; row <= map.Area.Height; ++row) {
        long first[2] = {1, row};
        const float* values =
            &map.Values[static_cast<std::size_t>(map.Area.Height - row) * map.Area.Width];
        fits_write_pix(file, TFLOAT, first, map.Area.Width, const_cast<float*>(values), &status);
        Check(status);
    }
}

QString StatusText(int status)
{
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return QString::fromLatin1(text).simplified();
}

QString CannotWrite(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Cannot write \"%1\": %2").arg(fileName, reason).simplified();
}

}  // namespace

QString WriteMapFits(const lens::MagnificationMap& map, const QString& fileName)
{
    const std::size_t pixels =
        static_cast<std::size_t>(map.Area.Width) * static_cast<std::size_t>(map.Area.Height);
    if (map.Cancelled || pixels == 0 || map.Values.size() != pixels) {
        return CannotWrite(fileName, QStringLiteral("the map is not complete"));
    }
    // CFITSIO will not replace a file, and reads a leading "!" or a "[" in a name as syntax of its
    // own; so the old file goes first, and the disk-file call takes the absolute path as it is.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    QFile existing(path);
    if ((existing.exists() || QFileInfo(path).isSymLink()) && !existing.remove()) {
        return CannotWrite(fileName, existing.errorString());
    }
    fitsfile* file = nullptr;
    int status = 0;
    fits_create_diskfile(&file, QFile::encodeName(path).constData(), &status);
    if (status != 0) {
        return CannotWrite(fileName, StatusText(status));
    }
    try {
        WriteImage(file, map);
    } catch (const FitsError& error) {
        int ignored = 0;
        fits_close_file(file, &ignored);
        QFile::remove(path);
        return CannotWrite(fileName, StatusText(error.status));
    }
    fits_close_file(file, &status);
    if (status != 0) {
        QFile::remove(path);
        return CannotWrite(fileName, StatusText(status));
    }
    return {};
}
