#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "designed_window.h"
#include "event_command.h"
#include "event_replay_geometry.h"
#include "lens/analysis/magnification_map.h"
#include "lens/core/frame.h"
#include "lens/core/run_state.h"
#include "lens/models/lens_model.h"

/// The program's name in its help, its version text and its messages.
inline constexpr const char* CommandName = "pointlens";

/// What a run of the program does.
enum class CommandKind {
    Window,        ///< the window, as designed
    LightCurve,    ///< measure one sweep into a CSV file, with no window
    ExportFrames,  ///< render the first frames of a run into PNG files, with no window
    Caustics,      ///< write the lens's critical curves and caustics into a CSV file
    MagnificationMap,  ///< compute the magnification map into a .fits or .png file, no window
    Event,         ///< fit or evaluate a model of observed photometry into a JSON file
};

/// Everything the command line chose. Without arguments every field keeps its default, which is
/// the designed program.
struct CommandLineOptions {
    CommandKind command = CommandKind::Window;
    QString lensFile = QString::fromLatin1(DesignedLensFile);
    QString bodyFile = QString::fromLatin1(DesignedBodyFile);
    bool go = false;            ///< choose Go once the window is shown
    int framesPerSecond = 0;    ///< 0: the designed pace
    bool rayTraced = false;     ///< the ray-traced images in place of the mapped ones
    bool upright = false;       ///< the body's rows flipped as it is loaded
    QString lightCurveFile;     ///< the CSV file --light-curve writes
    QString exportDirectory;    ///< the folder --export-frames writes into
    int frames = 0;             ///< how many frames --export-frames writes
    std::optional<int> scroll;  ///< the scroll position the body is set at, or a run start's
    lens::DisplayOptions show{true, false, true, false, false};  ///< what exported frames draw
    bool showCurves = false;    ///< exported frames draw the critical curves and caustics
    QString causticsFile;       ///< the CSV file --caustics writes
    bool showMap = false;       ///< exported frames draw over the magnification map
    QString mapFile;            ///< the .fits or .png file --magnification-map writes
    int raysPerSide = lens::DefaultRaysPerSide;  ///< K of the map
    /// The lens of every view beyond the designed frames, of the light curve, the map and the
    /// exports; its R is the run's ring radius.
    lens::LensModel model = lens::PointMass{lens::RingRadiusPixels};
    EventCommandOptions event;  ///< what --fit or --evaluate does
    /// --light-curve with --event: the sweep replays the event, its lens is `model` and the body
    /// runs along the event's track; each row gets its time.
    std::optional<EventReplayGeometry> sweepEvent;
};

/// The outcome of reading the command line: either options to run with, or a text to print and
/// the status to end with at once (help and version on standard output with status 0, an error
/// of one line on standard error with status 2).
struct ParsedCommandLine {
    CommandLineOptions options;
    std::optional<int> exitStatus;  ///< set when the program ends without running
    QString text;                   ///< what to print when it ends; ends in a line break
};

/// Reads `arguments`, the program's name first. Needs no application object and no display.
/// Options of Qt's own (-platform, -style, ...) are accepted and left for Qt.
ParsedCommandLine ParseCommandLine(const QStringList& arguments);

/// "pointlens 1.0.0".
QString VersionText();
