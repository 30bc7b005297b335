/*
 * Holds the program's own options as ready-made QCommandLineOption objects and hands them, with
 * the names Qt itself understands, to a QCommandLineParser. The members of ProgramOptions are
 * built through Option when the struct is created, and AddTo then registers them, so it has to run
 * before the parser parses. Afterwards the parser can be asked about an option through the same
 * member. Nothing here checks a value: the ranges in the help are text for the user, and a value
 * stays a string until its reader converts it.
 */
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <initializer_list>

// The options of the command line and their help, as the parser is given them. Read by
// command_line.cpp only.

// Qt's own options: QApplication takes them from the arguments the program passes it, so they
// pass here unchanged. Those that take a value, then those that do not.
inline constexpr const char* QtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowtitle", "title", "qwindowicon", "icon", "session", "display", "style", "stylesheet",
    "qmljsdebugger",
};
// An option belongs here only when no value follows it as a separate word; one that takes a value
// would leave that word behind as a positional argument.
inline constexpr const char* QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb",
                                                "sync"};

/// An option called by any of `names`, with its help; it takes a value, named `valueName` in the
/// help, when that is given.
inline QCommandLineOption Option(std::initializer_list<const char*> names,
                                 const char* description, const char* valueName = nullptr)
{
    // The names go into one list because QCommandLineOption treats them as one option: -h and
    // --help both set help.
    QStringList list;
    for (const char* name : names) {
        list << QString::fromLatin1(name);
    }
    // An empty value name is how QCommandLineOption learns that the option is a plain switch. With
    // "n", --fps 30 takes 30 as its value; without a name, as for --go, the next word is parsed by
    // itself.
    return QCommandLineOption(list, QString::fromUtf8(description),
                              valueName == nullptr ? QString() : QString::fromLatin1(valueName));
}

/// The options of this program, with their help.
struct ProgramOptions {
    // Help and version are plain switches here, not the parser's built-in ones, so the code that
    // reads the parser has to test for them and act.
    QCommandLineOption help = Option({"h", "help"}, "Shows this help and ends.");
    QCommandLineOption version = Option({"v", "version"}, "Shows the version and ends.");
    QCommandLineOption body = Option(
        {"body"}, "Loads the body from <file> in place of Body.bmp in the current folder.", "file");
    QCommandLineOption lensFile = Option(
        {"lens"}, "Loads the lens from <file> in place of Lens.bmp in the current folder.", "file");
    QCommandLineOption go = Option({"go"}, "Chooses Go as soon as the window is shown.");
    QCommandLineOption fps = Option(
        {"fps"}, "Runs at <n> frames per second, 1 to 1000, in place of the designed pace.", "n");
    QCommandLineOption rayTraced =
        Option({"ray-traced"}, "Shows the ray-traced images in place of the mapped ones.");
    QCommandLineOption lightCurve = Option({"light-curve"},
                                           "Writes the light curve of one sweep from a run's "
                                           "start to <csv> and ends, with no window. With "
                                           "--event the sweep replays the event, its lens and "
                                           "track the event's, and a column time (HJD) follows.",
                                           "csv");
    // The parser has no notion of one option needing another, so the pairing with --frames has to
    // be checked by whoever reads the two.
    QCommandLineOption exportFrames = Option({"export-frames"},
                                             "Writes the first frames of a run into <dir> as "
                                             "frame-00001.png and on, and ends, with no window. "
                                             "Needs --frames.",
                                             "dir");
    QCommandLineOption frames =
        Option({"frames"}, "How many frames --export-frames writes, 1 or more.", "n");
    QCommandLineOption show = Option({"show"},
                                     "What exported frames draw: a comma list of lens, original, "
                                     "images, circle, caustics and map (lens,images unless "
                                     "given).",
                                     "items");
    QCommandLineOption magnificationMap = Option({"magnification-map"},
                                                 "Writes the magnification map of the lens to "
                                                 "<file> (.fits or .png) and ends, with no "
                                                 "window.",
                                                 "file");
    // The default in this text does not follow lens::DefaultRaysPerSide, which CommandLineOptions
    // starts from; a change there needs a change here.
    QCommandLineOption raysPerSide = Option({"rays-per-side"},
                                            "Rays per side of a pixel for --magnification-map "
                                            "and for the map of --export-frames, 1 to 64 (10 "
                                            "unless given).",
                                            "k");
    // No default value is set, so that isSet can tell a position left out from one given as 50;
    // CommandLineOptions keeps the same difference in an optional.
    QCommandLineOption scroll = Option({"scroll"},
                                       "Sets the body at scroll position <p>, 0 to 100 (50 puts "
                                       "it on the lens axis), from the first run's start on; "
                                       "without it, where a run starts.",
                                       "p");
    QCommandLineOption upright = Option({"upright"},
                                        "Flips the body's rows as it is loaded, so that a "
                                        "photograph or lettering shows upright.");
    // The event commands read this option too, by its name, and ReadModel accepts only point and
    // binary there.
    QCommandLineOption model = Option({"model"},
                                      "The lens: point (a point mass, the default), binary (two "
                                      "point masses) or sis (an isothermal sphere).",
                                      "kind");
    QCommandLineOption ringRadius = Option(
        {"ring-radius"}, "The ring radius of the whole lens mass, 5 to 200 pixels (50).", "R");
    QCommandLineOption massRatio = Option(
        {"mass-ratio"}, "A binary's mass ratio m2/m1, 0.00001 to 1 (0.001, a planet).", "q");
    QCommandLineOption separation = Option(
        {"separation"}, "A binary's separation in ring radii, 0.2 to 5 (1.2).", "s");
    QCommandLineOption angle = Option(
        {"angle"}, "A binary's axis, degrees counter-clockwise from +x, -360 to 360 (0).", "deg");
    QCommandLineOption replay = Option({"replay"},
                                       "Opens the window replaying --event (with --model, "
                                       "--finite-source): the event's lens, the body along its "
                                       "track, the track and the source's disc drawn over the "
                                       "picture.");
    QCommandLineOption caustics = Option({"caustics"},
                                         "Writes the lens's critical curves and caustics to "
                                         "<csv> and ends, with no window.",
                                         "csv");

    // Registers the options on `parser`; the order of the list is the order in the help. A new
    // member has to be added to this list as well, or the parser reports the option as unknown.
    void AddTo(QCommandLineParser& parser) const
    {
        parser.addOptions({help, version, body, lensFile, go, fps, rayTraced, lightCurve,
                           exportFrames, frames, show, scroll, upright, model, ringRadius,
                           massRatio, separation, angle, caustics, magnificationMap,
                           raysPerSide, replay});
        for (const char* name : QtValueOptions) {
            // The value name tells the parser that a value follows. In --platform offscreen it
            // then consumes both words; otherwise offscreen would be a positional argument, which
            // ReadInto refuses as unexpected.
            QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("v"));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
        for (const char* name : QtFlagOptions) {
            // Without a value name the option is a switch, and the word after it is left for the
            // parser to judge.
            QCommandLineOption option(QString::fromLatin1(name));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }
};
