/*
 * Turns the program's arguments into either filled options to run or a text and an exit status to
 * end with. ParseCommandLine registers the options, lets Qt's parser split the arguments, and
 * answers help and version before any value is checked. ReadOptions then takes one of three paths:
 * a sweep set up from an event, the event command by itself, or an ordinary command. The ordinary
 * path first finds the command, then checks which options it allows, then reads their values.
 * Mistakes on these paths travel as UsageError to one catch, which ends with status 2.
 */
#include "command_line.h"

#include <QCommandLineParser>

#include <algorithm>
#include <climits>
#include <cmath>

#include "command_line_options.h"
#include "lens/core/scroll_offset.h"
#include "lens/models/lens_ranges.h"
#include "run_pace.h"

namespace {

/// The words --show takes, and the part of the frame each one turns on.
struct ShowItem {
    const char* word;
    // A pointer to member, so that ReadShowList can switch on the part of a matched row with one
    // assignment instead of a branch for each word.
    bool lens::DisplayOptions::*part;
};
constexpr ShowItem ShowItems[] = {
    {"lens", &lens::DisplayOptions::Lens},
    {"original", &lens::DisplayOptions::Original},
    {"images", &lens::DisplayOptions::Images},
    {"circle", &lens::DisplayOptions::Circle},
};
/// The --show words for the critical curves and caustics and for the magnification map, which
/// are not designed parts.
constexpr const char* CurvesWord = "caustics";
// These two words set flags of CommandLineOptions itself rather than of lens::DisplayOptions, so
// they cannot be rows of ShowItems; ReadShowList tests them after the table.
constexpr const char* MapWord = "map";

using lens::MaxMassRatio;
using lens::MaxRingRadius;
using lens::MaxSeparation;
using lens::MinMassRatio;
using lens::MinRingRadius;
using lens::MinSeparation;


/// Thrown while reading the options: the message of a command-line error.
struct UsageError {
    // Holds neither the program's name nor a line break: ParseCommandLine adds both when it
    // catches the error.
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
    // Empty text, text that is no whole number and a value too large for an int all clear `ok`, so
    // they get the same message as a number outside the range.
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max) {
        // INT_MAX as `max` stands for no upper limit and is left out of the message: --frames 0
        // reads "--frames takes a whole number 1 or more, not '0'".
        const QString range = max == INT_MAX ? QStringLiteral("%1 or more").arg(min)
                                             : QStringLiteral("from %1 to %2").arg(min).arg(max);
        // The three texts go in with a single arg() call, so a "%1" typed by the user is shown as
        // it is and not replaced in turn.
        throw UsageError{QStringLiteral("--%1 takes a whole number %2, not '%3'")
                             .arg(option, range, text)};
    }
    return value;
}

/// The number `text` if it lies in min..max; otherwise a usage error naming `option` and its
/// range.
double RealNumber(const QString& option, const QString& text, double min, double max)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value >= min && value <= max)) {
        throw UsageError{QStringLiteral("--%1 takes a number from %2 to %3, not '%4'")
                             .arg(option, QString::number(min), QString::number(max), text)};
    }
    return value;
}

/// True when `item` is `word`, whatever its case.
bool Names(const QString& item, const char* word)
{
    return item.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

/// The --show list `list`, read once into the parts of the frame, the curves and the map.
void ReadShowList(const QString& list, CommandLineOptions& options)
{
    // Starts from a fresh DisplayOptions, so nothing set earlier survives, ReplaceImages included.
    // ReadValues therefore sets that one after this call.
    options.show = {};
    // Empty parts are dropped before trimming: "lens,,circle" gives two words, but "lens, ,circle"
    // keeps a blank one, which trims to nothing and is refused below as an unknown word.
    const QStringList words = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        const QString item = word.trimmed();
        const auto part =
            std::find_if(std::begin(ShowItems), std::end(ShowItems),
                         [&](const ShowItem& entry) { return Names(item, entry.word); });
        if (part != std::end(ShowItems)) {
            options.show.*part->part = true;
        } else if (Names(item, CurvesWord)) {
            options.showCurves = true;
        } else if (Names(item, MapWord)) {
            options.showMap = true;
        } else {
            throw UsageError{QStringLiteral("--show knows lens, original, images, circle, "
                                            "caustics and map, not '%1'")
                                 .arg(item)};
        }
    }
    // An empty list, or one of commas alone, passes through the loop without an error, so it is
    // caught here.
    if (words.isEmpty()) {
        throw UsageError{QStringLiteral(
            "--show needs one or more of lens, original, images, circle, caustics and map")};
    }
}

QString HelpText(const QCommandLineParser& parser)
{
    // The parser names the program after argv[0], which the program leaves empty for Qt.
    QString text = parser.helpText();
    // Only the parser's first line, the usage line, is replaced; the description and the option
    // list after it stay.
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    text.replace(0, firstBreak, QStringLiteral("Usage: %1 [options]").arg(Name()));
    return text;
}

/// The command the options choose, with the file or folder it writes; no arguments besides.
CommandLineOptions ReadCommand(const QCommandLineParser& parser, const ProgramOptions& o)
{
    if (!parser.positionalArguments().isEmpty()) {
        throw UsageError{
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first())};
    }
    // Counts how many of the four are given. Without this check the chain below would take the
    // first one it meets and silently ignore the others.
    if (int(parser.isSet(o.lightCurve)) + int(parser.isSet(o.exportFrames)) +
            int(parser.isSet(o.caustics)) + int(parser.isSet(o.magnificationMap)) >
        1) {
        throw UsageError{QStringLiteral(
            "--light-curve, --export-frames, --caustics and --magnification-map cannot go "
            "together")};
    }
    // If none of the four is set, `command` keeps the value CommandLineOptions starts with.
    CommandLineOptions options;
    if (parser.isSet(o.lightCurve)) {
        options.command = CommandKind::LightCurve;
        options.lightCurveFile = parser.value(o.lightCurve);
    } else if (parser.isSet(o.exportFrames)) {
        options.command = CommandKind::ExportFrames;
        options.exportDirectory = parser.value(o.exportFrames);
    } else if (parser.isSet(o.caustics)) {
        options.command = CommandKind::Caustics;
        options.causticsFile = parser.value(o.caustics);
    } else if (parser.isSet(o.magnificationMap)) {
        options.command = CommandKind::MagnificationMap;
        options.mapFile = parser.value(o.magnificationMap);
    }
    return options;
}

/// Each option belongs to some of the commands; anywhere else it is a mistake worth naming.
void CheckScopes(const QCommandLineParser& parser, const ProgramOptions& o, CommandKind command)
{
    const bool window = command == CommandKind::Window;
    const bool exporting = command == CommandKind::ExportFrames;
    const bool mapping = command == CommandKind::MagnificationMap;
    // The groups widen step by step: `sweeping` covers the window, exporting and the light curve,
    // and `lensing` adds the map and the caustics. For --light-curve both are true while `window`
    // is false, so --scroll passes and --fps is refused.
    const bool sweeping = window || exporting || command == CommandKind::LightCurve;
    const bool lensing = sweeping || mapping || command == CommandKind::Caustics;
    const struct {
        // A reference into `o`, which outlives the table. The table is built anew on each call
        // because `allowed` depends on the command.
        const QCommandLineOption& option;
        bool allowed;
        const char* where;
    } scopes[] = {
        {o.go, window, "the window"},
        {o.replay, window, "the window"},
        {o.fps, window, "the window"},
        {o.rayTraced, window || exporting, "the window and --export-frames"},
        {o.frames, exporting, "--export-frames"},
        {o.show, exporting, "--export-frames"},
        {o.raysPerSide, mapping || exporting, "--magnification-map and --export-frames"},
        {o.lensFile, sweeping, "the window, --light-curve and --export-frames"},
        {o.body, sweeping, "the window, --light-curve and --export-frames"},
        {o.scroll, sweeping, "the window, --light-curve and --export-frames"},
        {o.upright, sweeping, "the window, --light-curve and --export-frames"},
        {o.model, lensing, "the window and the commands of the lens"},
        {o.ringRadius, lensing, "the window and the commands of the lens"},
        {o.massRatio, lensing, "the window and the commands of the lens"},
        {o.separation, lensing, "the window and the commands of the lens"},
        {o.angle, lensing, "the window and the commands of the lens"},
    };
    for (const auto& scope : scopes) {
        // The first misplaced option in table order is the one reported, whatever order the user
        // typed them in.
        if (parser.isSet(scope.option) && !scope.allowed) {
            throw UsageError{QStringLiteral("--%1 is only for %2")
                                 .arg(scope.option.names().constLast(),
                                      QLatin1String(scope.where))};
        }
    }
    // The table can only refuse an option that is present; this is the opposite case, one that
    // must be there.
    if (exporting && !parser.isSet(o.frames)) {
        throw UsageError{QStringLiteral("--export-frames needs --frames")};
    }
}

/// The lens the options describe; a parameter its model does not take is a mistake.
lens::LensModel LensModelOf(const QCommandLineParser& parser, const ProgramOptions& o)
{
    // The kind is compared exactly, unlike the words of --show: "Binary" is refused.
    const QString kind = parser.isSet(o.model) ? parser.value(o.model) : QStringLiteral("point");
    if (kind != QLatin1String("point") && kind != QLatin1String("binary") &&
        kind != QLatin1String("sis")) {
        throw UsageError{
            QStringLiteral("--model takes point, binary or sis, not '%1'").arg(kind)};
    }
    double r = lens::RingRadiusPixels;
    if (parser.isSet(o.ringRadius)) {
        r = RealNumber(QStringLiteral("ring-radius"), parser.value(o.ringRadius), MinRingRadius,
                       MaxRingRadius);
    }
    if (kind != QLatin1String("binary")) {
        // Refused rather than ignored, so that nobody takes a point or sis result for one shaped
        // by a mass ratio, separation or angle.
        for (const QCommandLineOption* option : {&o.massRatio, &o.separation, &o.angle}) {
            if (parser.isSet(*option)) {
                throw UsageError{QStringLiteral("--%1 is only for --model binary")
                                     .arg(option->names().constLast())};
            }
        }
        if (kind == QLatin1String("sis")) {
            return lens::IsothermalSphere{r};
        }
        return lens::PointMass{r};
    }
    // The planet lens supplies the values not given: with --separation alone, the mass ratio and
    // the angle stay as PlanetLens set them.
    lens::BinaryLens binary = lens::PlanetLens(r);
    if (parser.isSet(o.massRatio)) {
        binary.MassRatio = RealNumber(QStringLiteral("mass-ratio"), parser.value(o.massRatio),
                                      MinMassRatio, MaxMassRatio);
    }
    if (parser.isSet(o.separation)) {
        binary.Separation = RealNumber(QStringLiteral("separation"), parser.value(o.separation),
                                       MinSeparation, MaxSeparation);
    }
    if (parser.isSet(o.angle)) {
        binary.AngleDegrees =
            RealNumber(QStringLiteral("angle"), parser.value(o.angle), -360, 360);
    }
    return binary;
}

/// The values of the options given, into `options`.
void ReadValues(const QCommandLineParser& parser, const ProgramOptions& o,
                CommandLineOptions& options)
{
    // File names are overwritten only when given, so the defaults in CommandLineOptions stand
    // otherwise.
    if (parser.isSet(o.lensFile)) {
        options.lensFile = parser.value(o.lensFile);
    }
    if (parser.isSet(o.body)) {
        options.bodyFile = parser.value(o.body);
    }
    options.go = parser.isSet(o.go);
    options.rayTraced = parser.isSet(o.rayTraced);
    options.upright = parser.isSet(o.upright);
    if (parser.isSet(o.fps)) {
        options.framesPerSecond = WholeNumber(QStringLiteral("fps"), parser.value(o.fps), 1,
                                              RunPace::MaxFramesPerSecond);
    }
    if (parser.isSet(o.frames)) {
        options.frames = WholeNumber(QStringLiteral("frames"), parser.value(o.frames), 1, INT_MAX);
    }
    // Left unset when the option is absent: HeadlessRunStart tests for that and then keeps the
    // offset StartRun left.
    if (parser.isSet(o.scroll)) {
        options.scroll = WholeNumber(QStringLiteral("scroll"), parser.value(o.scroll),
                                     lens::ScrollMin, lens::ScrollMax);
    }
    if (parser.isSet(o.show)) {
        ReadShowList(parser.value(o.show), options);
    }
    // Runs even when no lens option is given; the result is then a point mass with the ring radius
    // RingRadiusPixels.
    options.model = LensModelOf(parser, o);
    // Must come after ReadShowList, which replaces the whole of `show` and would lose this flag.
    options.show.ReplaceImages = options.rayTraced;
    if (parser.isSet(o.raysPerSide)) {
        options.raysPerSide =
            WholeNumber(QStringLiteral("rays-per-side"), parser.value(o.raysPerSide),
                        lens::MinRaysPerSide, lens::MaxRaysPerSide);
    }
}

bool IsQtOption(const QString& name)
{
    // An exact match, case included, against either table. ReadOptions passes this function on to
    // ReadEventOptions.
    const auto named = [&](const char* option) { return name == QLatin1String(option); };
    return std::any_of(std::begin(QtValueOptions), std::end(QtValueOptions), named) ||
           std::any_of(std::begin(QtFlagOptions), std::end(QtFlagOptions), named);
}

/// --light-curve or --replay with --event: the sweep set up as the window's replay of the event
/// sets it. The event gives the lens and the body's height, so the options that would choose them
/// are mistakes.
CommandLineOptions ReadSweepEventOptions(const QCommandLineParser& parser, const ProgramOptions& o)
{
    CommandLineOptions options = ReadCommand(parser, o);
    // Also settles --replay against the other commands: with --light-curve or --export-frames it
    // is refused as belonging to the window. From here on just one of --replay and --light-curve
    // is set, so `command` below names the right one.
    CheckScopes(parser, o, options.command);
    const QString command = parser.isSet(o.replay) ? QStringLiteral("--replay")
                                                   : QStringLiteral("--light-curve");
    // Checked before ReadValues, because LensModelOf would otherwise answer --angle with advice to
    // use --model binary, which is refused here as well.
    for (const QCommandLineOption* option : {&o.scroll, &o.massRatio, &o.separation, &o.angle}) {
        if (parser.isSet(*option)) {
            throw UsageError{QStringLiteral("--%1 is not for %2 with --event, which sets it "
                                            "from the event")
                                 .arg(option->names().constLast(), command)};
        }
    }
    ReadValues(parser, o, options);
    EventReplayGeometry geometry;
    if (const auto mistake =
            ReadSweepEvent(parser, command, geometry.model, geometry.parameters)) {
        throw UsageError{*mistake};
    }
    if (const std::string refusal = geometry.OutOfRange(); !refusal.empty()) {
        throw UsageError{QStringLiteral("--event: %1").arg(QString::fromStdString(refusal))};
    }
    // The ring radius comes from the lens ReadValues built, so --ring-radius still counts. It has
    // to be read before the next line replaces that lens with the event's.
    geometry.ringRadius = lens::RingRadiusOf(options.model);
    options.model = geometry.Lens();
    options.sweepEvent = geometry;
    return options;
}

/// The options as the parser found them; throws UsageError for anything it cannot run.
CommandLineOptions ReadOptions(const QCommandLineParser& parser, const ProgramOptions& o)
{
    // Tested before the plain event path, which would otherwise set the command to Event and lose
    // the sweep.
    if ((parser.isSet(o.lightCurve) || parser.isSet(o.replay)) && SweepEventGiven(parser)) {
        return ReadSweepEventOptions(parser, o);
    }
    if (parser.isSet(o.replay) && !EventOptionsGiven(parser)) {
        throw UsageError{QStringLiteral("--replay needs --event with the event's parameters")};
    }
    // This path returns without ReadCommand, CheckScopes or ReadValues, so ReadEventOptions gets
    // the whole parser and is the one to report mistakes here.
    if (EventOptionsGiven(parser)) {
        CommandLineOptions options;
        options.command = CommandKind::Event;
        if (const auto mistake = ReadEventOptions(parser, IsQtOption, options.event)) {
            throw UsageError{*mistake};
        }
        return options;
    }
    CommandLineOptions options = ReadCommand(parser, o);
    CheckScopes(parser, o, options.command);
    ReadValues(parser, o, options);
    return options;
}

ParsedCommandLine Ending(int status, const QString& text)
{
    // The options stay at their defaults. A successful parse does the reverse: it fills the
    // options and leaves the status and text untouched.
    ParsedCommandLine result;
    result.exitStatus = status;
    result.text = text;
    return result;
}

}  // namespace

QString VersionText()
{
    // POINTLENS_VERSION has to be a string literal, since QStringLiteral accepts nothing else. No
    // line break is added here; the --version answer appends its own.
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
    const ProgramOptions o;
    o.AddTo(parser);
    AddEventOptions(parser);

    // Uses parse() and not process(), which would print and exit by itself; this way the caller
    // gets the text and the status.
    if (!parser.parse(arguments)) {
        return Ending(2, QStringLiteral("%1: %2\n").arg(Name(), parser.errorText()));
    }
    // Answered before the values are read, so --help together with --frames 0 still prints the
    // help and ends with status 0.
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
        return Ending(2, QStringLiteral("%1: %2\n").arg(Name(), error.message));
    }
}
