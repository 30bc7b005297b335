/*
 * Turns the argument list into either a filled CommandLineOptions or a text and exit status to end
 * with. ParseCommandLine registers the options, lets QCommandLineParser split the arguments,
 * answers help and version, and hands the rest to ReadOptions. That runs three passes in a fixed
 * order: ReadCommand picks what to do, CheckScopes refuses options that do not fit it, and
 * ReadValues converts and range-checks the values. The helpers report a bad argument by throwing
 * UsageError, which ParseCommandLine catches and turns into a message with status 2. Nothing here
 * prints or exits, so that is left to the caller.
 */
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>

#include "lens/scroll_offset.h"
#include "run_pace.h"

namespace {

// Qt's own options: QApplication takes them from the arguments the program passes it, so they
// pass here unchanged. Those that take a value, then those that do not.
constexpr const char* QtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowtitle", "title", "qwindowicon", "icon", "session", "display", "style", "stylesheet",
    "qmljsdebugger",
};
// Registered without a value name, so the word after one of these is read as an argument of its
// own.
constexpr const char* QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

/// The words --show takes, and the part of the frame each one turns on.
struct ShowItem {
    const char* word;
    // A pointer to member lets ShowOptions set the right flag with one assignment, whichever row
    // matched.
    bool lens::DisplayOptions::*part;
};
// The word map has no row because it ends up in CommandLineOptions::showMap, not in
// DisplayOptions; ShowOptions and ShowsMap treat it apart. A word added here also has to go into
// the message in ShowOptions and the help of --show.
constexpr ShowItem ShowItems[] = {
    {"lens", &lens::DisplayOptions::Lens},
    {"original", &lens::DisplayOptions::Original},
    {"images", &lens::DisplayOptions::Images},
    {"circle", &lens::DisplayOptions::Circle},
};

// The largest ring radius (pixels) and binary separation (ring radii) the lens options take.
constexpr double MaxModelRingRadius = 10000;
constexpr double MaxModelSeparation = 100;

/// Thrown while reading the options: the message of a command-line error.
struct UsageError {
    QString message;
};

QString Name()
{
    return QString::fromLatin1(CommandName);
}

/// The whole number `text` if it lies in min..max; otherwise a usage error naming `option`.
int WholeNumber(const QString& option, const QString& text, int min, int max)
{
    bool ok = false;
    // toInt clears `ok` for text that is no whole number or does not fit an int, so 12.5 and
    // 99999999999 are refused together with values outside the range.
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max) {
        // INT_MAX stands for "no upper limit" and is left out of the message: --frames 0 is told
        // "1 or more", while an option with a real maximum is told both ends.
        const QString range = max == INT_MAX ? QStringLiteral("%1 or more").arg(min)
                                             : QStringLiteral("from %1 to %2").arg(min).arg(max);
        // The three strings go in with one call, so a percent sign and digit typed by the user in
        // `text` is not taken for another placeholder.
        throw UsageError{QStringLiteral("--%1 takes a whole number %2, not '%3'")
                             .arg(option, range, text)};
    }
    return value;
}

// Reads the --show list into a fresh DisplayOptions. Words only turn parts on, so repeats and
// order do not matter, and parts not listed keep the default of DisplayOptions. Case and blanks
// around a word are ignored: "Lens, circle" sets Lens and Circle.
lens::DisplayOptions ShowOptions(const QString& list)
{
    lens::DisplayOptions options;
    const QStringList words = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        const QString item = word.trimmed();
        bool known = false;
        for (const ShowItem& entry : ShowItems) {
            if (item.compare(QLatin1String(entry.word), Qt::CaseInsensitive) == 0) {
                options.*entry.part = true;
                known = true;
            }
        }
        // The word map is accepted but changes nothing here; ShowsMap looks for it in a second
        // pass over the same list.
        if (!known && item.compare(QLatin1String("map"), Qt::CaseInsensitive) != 0) {
            throw UsageError{QStringLiteral("--show knows lens, original, images, circle and "
                                            "map, not '%1'")
                                 .arg(item)};
        }
    }
    return options;
}

/// True when the --show list names the magnification map.
bool ShowsMap(const QString& list)
{
    // Splits, trims and compares as ShowOptions does, so both passes agree on what counts as the
    // word map.
    const QStringList words = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(), [](const QString& word) {
        return word.trimmed().compare(QLatin1String("map"), Qt::CaseInsensitive) == 0;
    });
}

/// The number `text` if it lies above `min` (or at it, when `closed`) and at most `max`;
/// otherwise a usage error naming `option`.
double RealNumber(const QString& option, const QString& text, double min, double max,
                  bool closed = false)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < min || (value == min && !closed) || value > max) {
        // Each arg call fills the lowest placeholder left, so the order here has to follow %1 to
        // %5. The user's text goes in last, where a percent sign in it can no longer catch a later
        // value.
        throw UsageError{QStringLiteral("--%1 takes a number %2 %3 to %4, not '%5'")
                             .arg(option, QLatin1String(closed ? "from" : "above"))
                             .arg(min)
                             .arg(max)
                             .arg(text)};
    }
    return value;
}

/// An option called by any of `names`, with its help; it takes a value, named `valueName` in the
/// help, when that is given.
QCommandLineOption Option(std::initializer_list<const char*> names, const char* description,
                          const char* valueName = nullptr)
{
    // The order of `names` counts: CheckScopes and ModelOf quote the last one in their messages,
    // so a long name goes after its one-letter form.
    QStringList list;
    for (const char* name : names) {
        list << QString::fromLatin1(name);
    }
    // An empty value name is how QCommandLineOption marks a flag; with a name, the parser takes
    // the next word, or the text after "=", as the value.
    return QCommandLineOption(list, QString::fromUtf8(description),
                              valueName == nullptr ? QString() : QString::fromLatin1(valueName));
}

/// The options of this program, with their help.
struct Options {
    // The "unless given" values in these help texts are not handed to the parser. They come from
    // ModelOf and from the defaults of CommandLineOptions, so changing a default means changing
    // its help text too.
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
                                           "start to <csv> and ends, with no window.",
                                           "csv");
    QCommandLineOption exportFrames = Option({"export-frames"},
                                             "Writes the first frames of a run into <dir> as "
                                             "frame-00001.png and on, and ends, with no window. "
                                             "Needs --frames.",
                                             "dir");
    QCommandLineOption frames =
        Option({"frames"}, "How many frames --export-frames writes, 1 or more.", "n");
    QCommandLineOption show = Option({"show"},
                                     "What exported frames draw: a comma list of lens, original, "
                                     "images and circle (lens,images unless given).",
                                     "items");
    QCommandLineOption magnificationMap = Option({"magnification-map"},
                                                 "Writes the magnification map of the lens to "
                                                 "<file> (.fits or .png) and ends, with no "
                                                 "window.",
                                                 "file");
    QCommandLineOption raysPerSide = Option({"rays-per-side"},
                                            "Rays per side of a pixel for --magnification-map, "
                                            "1 to 64 (10 unless given).",
                                            "k");
    QCommandLineOption model = Option({"model"},
                                      "The lens for --magnification-map and --export-frames: "
                                      "point, binary or sis (point unless given).",
                                      "name");
    QCommandLineOption ringRadius =
        Option({"ring-radius"}, "The lens's ring radius in pixels (50 unless given).", "r");
    QCommandLineOption massRatio =
        Option({"mass-ratio"}, "The binary's mass ratio q, above 0 to 1 (1 unless given).", "q");
    QCommandLineOption separation = Option(
        {"separation"}, "The binary's separation in ring radii, above 0 (1 unless given).", "s");
    QCommandLineOption angle = Option(
        {"angle"}, "The binary's axis in degrees from the x axis (0 unless given).", "degrees");
    QCommandLineOption scroll = Option({"scroll"},
                                       "Sets the body at scroll position <p>, 0 to 100 (50 puts "
                                       "it on the lens axis), for --light-curve or "
                                       "--export-frames; without it, where a run starts.",
                                       "p");

    // Registers both this program's options and Qt's, because the parser fails on a name it does
    // not know. An option added as a member above also has to be listed here, or it is refused as
    // unknown.
    void AddTo(QCommandLineParser& parser) const
    {
        parser.addOptions({help, version, body, lensFile, go, fps, rayTraced, lightCurve,
                           exportFrames, frames, show, scroll, magnificationMap, raysPerSide,
                           model, ringRadius, massRatio, separation, angle});
        for (const char* name : QtValueOptions) {
            // The value name makes the parser consume the following word. Without it, the xcb of
            // "-platform xcb" would be left as a positional argument, which ReadCommand refuses.
            QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("v"));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
        for (const char* name : QtFlagOptions) {
            QCommandLineOption option(QString::fromLatin1(name));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }
};

QString HelpText(const QCommandLineParser& parser)
{
    // The parser names the program after argv[0], which the program leaves empty for Qt.
    QString text = parser.helpText();
    // Only the text before the first line break is replaced; the break itself and all that follows
    // stay as the parser wrote them.
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    text.replace(0, firstBreak, QStringLiteral("Usage: %1 [options]").arg(Name()));
    return text;
}

/// The command the options choose, with the file or folder it writes; no arguments besides.
CommandLineOptions ReadCommand(const QCommandLineParser& parser, const Options& o)
{
    // Values of options are already consumed by the parser, so what remains is a stray word. Only
    // the first one is named.
    if (!parser.positionalArguments().isEmpty()) {
        throw UsageError{
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first())};
    }
    // Counts how many of the three commands are set: the chain of branches below would otherwise
    // silently take the first and drop the others.
    const int commands = int{parser.isSet(o.lightCurve)} + int{parser.isSet(o.exportFrames)} +
                         int{parser.isSet(o.magnificationMap)};
    if (commands > 1) {
        throw UsageError{QStringLiteral(
            "--light-curve, --export-frames and --magnification-map cannot go together")};
    }
    // With none of the three commands given, `command` keeps its default from CommandLineOptions,
    // and CheckScopes judges the other options by that.
    CommandLineOptions options;
    if (parser.isSet(o.lightCurve)) {
        options.command = CommandKind::LightCurve;
        options.lightCurveFile = parser.value(o.lightCurve);
    } else if (parser.isSet(o.exportFrames)) {
        options.command = CommandKind::ExportFrames;
        options.exportDirectory = parser.value(o.exportFrames);
    } else if (parser.isSet(o.magnificationMap)) {
        options.command = CommandKind::MagnificationMap;
        options.mapFile = parser.value(o.magnificationMap);
    }
    return options;
}

/// Each option belongs to some of the commands; anywhere else it is a mistake worth naming.
void CheckScopes(const QCommandLineParser& parser, const Options& o, CommandKind command)
{
    const bool window = command == CommandKind::Window;
    const bool exporting = command == CommandKind::ExportFrames;
    const bool mapping = command == CommandKind::MagnificationMap;
    // Compared without regard to case, as ModelOf does, so "--model Binary" opens the binary's
    // options too. Without --model this is false, and --mass-ratio alone is refused although the
    // default lens would ignore it.
    const bool binary =
        parser.value(o.model).compare(QLatin1String("binary"), Qt::CaseInsensitive) == 0;
    // One row for each option tied to certain commands or to the binary model; --body and --lens
    // have no row and pass with every command. The binary rows need not test the command: `binary`
    // is true only with --model given, and the row of --model, which comes earlier, refuses it
    // outside its two commands.
    const struct {
        const QCommandLineOption& option;
        bool allowed;
        const char* where;
    } scopes[] = {
        {o.go, window, "the window"},
        {o.fps, window, "the window"},
        {o.rayTraced, window || exporting, "the window and --export-frames"},
        {o.frames, exporting, "--export-frames"},
        {o.show, exporting, "--export-frames"},
        {o.scroll, command == CommandKind::LightCurve || exporting,
         "--light-curve and --export-frames"},
        {o.raysPerSide, mapping || exporting, "--magnification-map and --export-frames"},
        {o.model, mapping || exporting, "--magnification-map and --export-frames"},
        {o.ringRadius, mapping || exporting, "--magnification-map and --export-frames"},
        {o.massRatio, binary, "--model binary"},
        {o.separation, binary, "--model binary"},
        {o.angle, binary, "--model binary"},
    };
    for (const auto& scope : scopes) {
        // The first offending row in table order is the one reported. For "--light-curve a.csv
        // --fps 30", `window` is false and the message says that --fps is only for the window.
        if (parser.isSet(scope.option) && !scope.allowed) {
            throw UsageError{QStringLiteral("--%1 is only for %2")
                                 .arg(scope.option.names().constLast(),
                                      QLatin1String(scope.where))};
        }
    }
    // The number of frames has no default: an export without it ends here instead of choosing a
    // length for the user.
    if (exporting && !parser.isSet(o.frames)) {
        throw UsageError{QStringLiteral("--export-frames needs --frames")};
    }
}

/// The lens the lens options describe: the point mass of the designed ring unless they say
/// otherwise.
lens::LensModel ModelOf(const QCommandLineParser& parser, const Options& o)
{
    // Reads one numeric lens option, or returns `fallback` unchecked when it was not given. The
    // lower bound is excluded unless `closed` is true.
    const auto real = [&](const QCommandLineOption& option, double fallback, double min,
                          double max, bool closed = false) {
        return parser.isSet(option) ? RealNumber(option.names().constLast(),
                                                 parser.value(option), min, max, closed)
                                    : fallback;
    };
    // Read before the model is known because all three models have a ring radius. The bound 0 is
    // excluded and the top included, so 0 is refused and 10000 passes.
    const double ring = real(o.ringRadius, lens::RingRadiusPixels, 0, MaxModelRingRadius);
    const QString name = parser.isSet(o.model) ? parser.value(o.model) : QStringLiteral("point");
    if (name.compare(QLatin1String("point"), Qt::CaseInsensitive) == 0) {
        return lens::PointMass{ring};
    }
    if (name.compare(QLatin1String("sis"), Qt::CaseInsensitive) == 0) {
        return lens::IsothermalSphere{ring};
    }
    if (name.compare(QLatin1String("binary"), Qt::CaseInsensitive) == 0) {
        // Braces evaluate their items from left to right, so with several bad values the mass
        // ratio is reported before the separation and the angle. The angle passes `closed`, which
        // lets -360 itself through.
        return lens::BinaryLens{ring, real(o.massRatio, 1, 0, 1),
                                real(o.separation, 1, 0, MaxModelSeparation),
                                real(o.angle, 0, -360, 360, true)};
    }
    throw UsageError{QStringLiteral("--model knows point, binary and sis, not '%1'").arg(name)};
}

/// The values of the options given, into `options`.
void ReadValues(const QCommandLineParser& parser, const Options& o, CommandLineOptions& options)
{
    if (parser.isSet(o.lensFile)) {
        options.lensFile = parser.value(o.lensFile);
    }
    if (parser.isSet(o.body)) {
        options.bodyFile = parser.value(o.body);
    }
    options.go = parser.isSet(o.go);
    options.rayTraced = parser.isSet(o.rayTraced);
    if (parser.isSet(o.fps)) {
        // The limits are checked here, once, while the text is still at hand for the message;
        // `options` receives only numbers within them.
        options.framesPerSecond = WholeNumber(QStringLiteral("fps"), parser.value(o.fps), 1,
                                              RunPace::MaxFramesPerSecond);
    }
    if (parser.isSet(o.frames)) {
        options.frames = WholeNumber(QStringLiteral("frames"), parser.value(o.frames), 1, INT_MAX);
    }
    if (parser.isSet(o.scroll)) {
        options.scroll = WholeNumber(QStringLiteral("scroll"), parser.value(o.scroll),
                                     lens::ScrollMin, lens::ScrollMax);
    }
    if (parser.isSet(o.show)) {
        options.show = ShowOptions(parser.value(o.show));
    }
    // Has to come after --show is read: ShowOptions returns a new DisplayOptions that replaces the
    // whole of `show`, and would wipe a RayTraced set earlier.
    options.show.RayTraced = options.rayTraced;
    options.showMap = parser.isSet(o.show) && ShowsMap(parser.value(o.show));
    if (parser.isSet(o.raysPerSide)) {
        options.raysPerSide =
            WholeNumber(QStringLiteral("rays-per-side"), parser.value(o.raysPerSide),
                        lens::MinRaysPerSide, lens::MaxRaysPerSide);
    }
    // Runs even when no lens option was given, so `model` is then the point mass with a ring of
    // RingRadiusPixels.
    options.model = ModelOf(parser, o);
}

/// The options as the parser found them; throws UsageError for anything it cannot run.
CommandLineOptions ReadOptions(const QCommandLineParser& parser, const Options& o)
{
    // CheckScopes needs the command found first, and it runs before the values are read so that a
    // misplaced option is reported as such: "--light-curve a.csv --fps abc" is told where --fps
    // belongs, not that abc is no number.
    CommandLineOptions options = ReadCommand(parser, o);
    CheckScopes(parser, o, options.command);
    ReadValues(parser, o, options);
    return options;
}

// The result for a run that ends at once. The success path in ParseCommandLine leaves `exitStatus`
// and `text` at their defaults, which is how the two outcomes differ.
ParsedCommandLine Ending(int status, const QString& text)
{
    ParsedCommandLine result;
    result.exitStatus = status;
    result.text = text;
    return result;
}

}  // namespace

QString VersionText()
{
    // POINTLENS_VERSION has to be defined as a quoted string literal, since QStringLiteral works
    // on literals only. No line break is added; ParseCommandLine appends one for printing.
    return QStringLiteral("%1 %2").arg(Name(), QStringLiteral(POINTLENS_VERSION));
}

ParsedCommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's options are written with one dash (-platform xcb), so words after one dash are whole
    // option names here too.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Animates how a point mass bends the light of a body behind it."));
    // The same object registers the options and later serves to ask for them, so each name is
    // spelled in one place for both.
    const Options o;
    o.AddTo(parser);

    // parse() only reports failure and keeps the reason in errorText(), where process() would
    // print and end the program itself. It takes the first argument as the program's name and
    // skips it.
    if (!parser.parse(arguments)) {
        return Ending(2, QStringLiteral("%1: %2\n").arg(Name(), parser.errorText()));
    }
    // Help, then version, are answered before the values are looked at, so "--help --frames abc"
    // still shows the help. An unknown option has already failed above, even next to --help.
    if (parser.isSet(o.help)) {
        return Ending(0, HelpText(parser));
    }
    if (parser.isSet(o.version)) {
        return Ending(0, VersionText() + QLatin1Char('\n'));
    }
    try {
        ParsedCommandLine result;
        result.options = ReadOptions(parser, o);
        return result;
    } catch (const UsageError& error) {
        // Same form and status as a failure of the parser, so a caller sees no difference between
        // an unknown option and a bad value.
        return Ending(2, QStringLiteral("%1: %2\n").arg(Name(), error.message));
    }
}
