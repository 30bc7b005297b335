/*
 * Declares the options of the fitting commands and turns what the parser found into checked
 * values, or into one line of text about the first mistake. AddEventOptions has to run before
 * parsing; afterwards SweepEventGiven and EventOptionsGiven tell which reader applies,
 * ReadSweepEvent for an event that is swept or ReadEventOptions for a fit or an evaluation. Both
 * readers get the model from ReadModel before they call ReadParameters, because the model decides
 * which keys are required. The helpers throw Mistake at a failed Check, and the two readers catch
 * it and return its message.
 */
#include "event_command.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QSet>

#include <cmath>

#include <string>
#include <string_view>
#include <vector>

#include "lens/events/event_fit.h"
#include "lens/events/observed_event.h"
#include "lens/events/photometry.h"

namespace {

using lens::events::EventParameters;
using lens::events::ParameterKey;

// Each name is spelled once, without dashes, and serves both to declare the option and to look it
// up. --model is the exception: ProgramOptions declares it, and it is only looked up here.
constexpr const char* FitName = "fit";
constexpr const char* EvaluateName = "evaluate";
constexpr const char* ObservationsName = "observations";
constexpr const char* FluxObservationsName = "flux-observations";
constexpr const char* EventName = "event";
constexpr const char* FiniteSourceName = "finite-source";
constexpr const char* LimbDarkeningName = "limb-darkening";
constexpr const char* ModelName = "model";

/// The options only --fit and --evaluate take.
constexpr const char* OwnOptions[] = {FitName,   EvaluateName,     ObservationsName,
                                      FluxObservationsName, EventName, FiniteSourceName,
                                      LimbDarkeningName};

/// The ranges the parameters are taken in.
constexpr double MaxImpact = 10;          ///< |u_0|, ring radii
constexpr double MaxCrossingDays = 10000; ///< t_E
constexpr double MaxSourceRadius = 10;    ///< rho, ring radii
// Wider than the 0.2 to 5 that the help gives for --separation; this bound applies to --event
// alone.
constexpr double MaxSeparation = 100;     ///< s, ring radii

QString Name(const char* option)
{
    return QString::fromLatin1(option);
}

/// Thrown while reading the options: the message of a command-line mistake.
struct Mistake {
    QString message;
};

// The message is built before the call, even when the check passes, so the expressions in it have
// to be valid in the good case too.
void Check(bool ok, const QString& message)
{
    if (!ok) {
        throw Mistake{message};
    }
}

/// The files of --observations and --flux-observations, in the order given on the line.
QList<ObservationFile> Files(const QCommandLineParser& parser)
{
    const QStringList magnitudes = parser.values(Name(ObservationsName));
    const QStringList fluxes = parser.values(Name(FluxObservationsName));
    QList<ObservationFile> files;
    qsizetype m = 0;
    qsizetype f = 0;
    // The parser keeps a separate list of values for each option, while optionNames holds a name
    // once for every time it was given, in the order of the line. Taking the next value of the
    // matching list at each name restores the common order: --observations a --flux-observations b
    // --observations c gives the lists a, c and b, and the walk yields a, b, c. The size tests
    // keep both counters inside their lists.
    for (const QString& name : parser.optionNames()) {
        if (name == Name(ObservationsName) && m < magnitudes.size()) {
            files.append({magnitudes[m++], false});
        } else if (name == Name(FluxObservationsName) && f < fluxes.size()) {
            files.append({fluxes[f++], true});
        }
    }
    return files;
}

/// A parameter's value, checked against its range.
double ParameterValue(ParameterKey key, const QString& text)
{
    bool ok = false;
    double value = text.toDouble(&ok);
    // Only a pointer is passed on, so the key's name is read up to its terminating zero.
    const QString name = QString::fromLatin1(lens::events::KeyName(key).data());
    Check(ok && std::isfinite(value),
          QStringLiteral("--event: %1 takes a number, not '%2'").arg(name, text));
    switch (key) {
    case ParameterKey::T0:
        // Short dates are made full before they are stored: by the rule in the message, 8000.5
        // stands for 2458000.5. The check that follows looks at the converted value, not at the
        // number typed.
        value = lens::events::FullHjd(value);
        Check(std::isfinite(value),
              QStringLiteral("--event: t_0 takes HJD (full, or less 2450000 below 10000, or less "
                             "2400000 below 100000), not '%1'")
                  .arg(text));
        break;
    case ParameterKey::U0:
        // The first arg fills both places marked %1. The user's text goes in last, so a percent
        // sign in it is not taken for a place to fill.
        Check(std::abs(value) <= MaxImpact,
              QStringLiteral("--event: u_0 takes a number from -%1 to %1, not '%2'")
                  .arg(MaxImpact)
                  .arg(text));
        break;
    case ParameterKey::TE:
        // Zero is refused and the upper bound is accepted, so 10000 passes and 0 does not; s, q
        // and rho follow the same pattern.
        Check(value > 0 && value <= MaxCrossingDays,
              QStringLiteral("--event: t_E takes days above 0 up to %1, not '%2'")
                  .arg(MaxCrossingDays)
                  .arg(text));
        break;
    case ParameterKey::S:
        Check(value > 0 && value <= MaxSeparation,
              QStringLiteral("--event: s takes a number above 0 up to %1, not '%2'")
                  .arg(MaxSeparation)
                  .arg(text));
        break;
    case ParameterKey::Q:
        Check(value > 0 && value <= 1,
              QStringLiteral("--event: q takes a number above 0 up to 1, not '%1'").arg(text));
        break;
    case ParameterKey::Alpha:
        // Both ends are accepted, and the angle is kept as typed, without being folded into one
        // turn.
        Check(std::abs(value) <= 360,
              QStringLiteral("--event: alpha takes degrees from -360 to 360, not '%1'")
                  .arg(text));
        break;
    // Rho arrives here. So would a key without a case of its own: it would get the range of a
    // radius and a message about rho.
    default:
        Check(value > 0 && value <= MaxSourceRadius,
              QStringLiteral("--event: rho takes a number above 0 up to %1, not '%2'")
                  .arg(MaxSourceRadius)
                  .arg(text));
        break;
    }
    return value;
}

/// --event's "key=value,..." for `model`: every key of the model once, no other.
EventParameters ReadParameters(const QString& text, const lens::events::EventModel& model)
{
    const std::vector<ParameterKey> keys = lens::events::ParameterKeys(model);
    QStringList names;
    for (ParameterKey key : keys) {
        names << QString::fromLatin1(lens::events::KeyName(key).data());
    }
    EventParameters parameters;
    QSet<QString> given;
    // Empty parts are dropped, so a trailing or doubled comma is accepted. An empty text skips the
    // loop and is refused below for lacking the first key.
    for (const QString& entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        // The index is -1 without an equals sign and 0 without a name before it. Only the first
        // sign divides, so u_0=1=2 has the value 1=2, which ParameterValue refuses as not a
        // number.
        Check(equals > 0, QStringLiteral("--event takes key=value pairs separated by commas, "
                                         "not '%1'")
                              .arg(entry));
        const QString name = entry.left(equals).trimmed();
        const QString value = entry.mid(equals + 1).trimmed();
        const auto key = lens::events::KeyNamed(name.toStdString());
        // The order of the next three tests picks the message. Without a finite source, rho is a
        // known key that is not in `names`, so the second test would wrongly point to --model
        // binary; it has to be caught first. A name KeyNamed does not find reaches the third test,
        // which lists the keys this model takes. Past that test `key` holds a value and may be
        // dereferenced.
        if (key == ParameterKey::Rho && !model.finiteSource) {
            throw Mistake{QStringLiteral("--event: rho needs --finite-source")};
        }
        if (key && !names.contains(name)) {
            throw Mistake{QStringLiteral("--event: %1 is for --model binary").arg(name)};
        }
        Check(key.has_value(), QStringLiteral("--event knows %1, not '%2'")
                                   .arg(names.join(QStringLiteral(", ")), name));
        // Without this test a later value would replace an earlier one unnoticed: u_0=0.1,u_0=0.2
        // would run with 0.2.
        Check(!given.contains(name), QStringLiteral("--event gives %1 twice").arg(name));
        given.insert(name);
        parameters[*key] = ParameterValue(*key, value);
    }
    // The first gap in the model's order is reported: a point lens given only t_0=8000,u_0=0.1 is
    // stopped for lacking t_E. Once this loop is through, each key of the model has a checked
    // value.
    for (const QString& name : names) {
        Check(given.contains(name), QStringLiteral("--event lacks %1 (it needs %2)")
                                        .arg(name, names.join(QStringLiteral(", "))));
    }
    return parameters;
}

/// The event model of --model, --finite-source and --limb-darkening; `commands` names who takes
/// them, for the message of a model they do not know.
lens::events::EventModel ReadModel(const QCommandLineParser& parser, const QString& commands)
{
    // The program's --model also knows sis, which is refused here. When the option is left out,
    // the model keeps the lens that EventModel starts with.
    if (parser.isSet(Name(ModelName))) {
        const QString kind = parser.value(Name(ModelName));
        Check(kind == QLatin1String("point") || kind == QLatin1String("binary"),
              QStringLiteral("%1 --model point or binary, not '%2'").arg(commands, kind));
    }
    lens::events::EventModel model;
    // The value of an option left out is an empty string, so this needs no isSet test.
    if (parser.value(Name(ModelName)) == QLatin1String("binary")) {
        model.lens = lens::events::EventLens::Binary;
    }
    model.finiteSource = parser.isSet(Name(FiniteSourceName));
    if (parser.isSet(Name(LimbDarkeningName))) {
        Check(model.finiteSource, QStringLiteral("--limb-darkening is only for --finite-source"));
        const QString text = parser.value(Name(LimbDarkeningName));
        bool ok = false;
        model.limbDarkening = text.toDouble(&ok);
        Check(ok && model.limbDarkening >= 0 && model.limbDarkening <= 1,
              QStringLiteral("--limb-darkening takes a number from 0 to 1, not '%1'").arg(text));
    }
    return model;
}

// Settles which command runs, then refuses options foreign to it, and only then reads the output,
// the files, the model and the parameters. The first mistake throws and leaves `options` with
// whatever was filled in until then.
void ReadInto(const QCommandLineParser& parser,
              const std::function<bool(const QString&)>& isQtOption,
              EventCommandOptions& options)
{
    const bool fit = parser.isSet(Name(FitName));
    const bool evaluate = parser.isSet(Name(EvaluateName));
    Check(!(fit && evaluate), QStringLiteral("--fit and --evaluate cannot go together"));
    // An option of this group came without its command. Since EventOptionsGiven has to hold for
    // the parser, the loop meets one that is set and throws, so the code below can count on
    // exactly one of the two commands.
    if (!fit && !evaluate) {
        for (const char* option : OwnOptions) {
            // The event and its source describe the sweep of --light-curve and --replay too.
            const std::string_view name = option;
            const bool sweeps =
                name == EventName || name == FiniteSourceName || name == LimbDarkeningName;
            Check(!parser.isSet(Name(option)),
                  QStringLiteral("--%1 is only for %2")
                      .arg(Name(option), sweeps ? QStringLiteral("--fit, --evaluate, "
                                                                 "--light-curve and --replay")
                                                : QStringLiteral("--fit and --evaluate")));
        }
    }
    const QString command = fit ? QStringLiteral("--fit") : QStringLiteral("--evaluate");
    // Testing the names found against those allowed means that an option new to the program is
    // refused without a change here: --fit out.json --go ends with "--go is not for --fit".
    for (const QString& name : parser.optionNames()) {
        const bool own = std::any_of(std::begin(OwnOptions), std::end(OwnOptions),
                                     [&](const char* o) { return name == Name(o); });
        Check(own || name == Name(ModelName) || isQtOption(name),
              QStringLiteral("--%1 is not for %2").arg(name, command));
    }
    // value(0) gives an empty string for an empty list, which matters because the message is built
    // even when there is no such argument.
    Check(parser.positionalArguments().isEmpty(),
          QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().value(0)));
    options.fit = fit;
    // A repeated option yields its last value: --fit a.json --fit b.json writes b.json. An empty
    // name, as from --fit= with nothing after it, is refused next.
    options.outputFile = parser.value(Name(fit ? FitName : EvaluateName));
    Check(!options.outputFile.isEmpty(), QStringLiteral("%1 needs a file name, or - for "
                                                        "standard output")
                                             .arg(command));
    options.files = Files(parser);
    Check(!options.files.isEmpty(),
          QStringLiteral("%1 needs --observations or --flux-observations").arg(command));
    options.model = ReadModel(parser, QStringLiteral("--fit and --evaluate take"));
    if (parser.isSet(Name(EventName))) {
        options.parameters = ReadParameters(parser.value(Name(EventName)), options.model);
    }
    // A fit can do without a start, but RunEventCommand dereferences the parameters of an
    // evaluation without a test and relies on this check.
    Check(fit || options.parameters.has_value(),
          QStringLiteral("--evaluate needs --event with the parameters to evaluate"));
}

}  // namespace

void AddEventOptions(QCommandLineParser& parser)
{
    // --model is missing from this list because ProgramOptions adds it; ReadModel needs both sets
    // on the same parser.
    parser.addOptions({
        QCommandLineOption(Name(FitName),
                           QStringLiteral("Fits a point lens (or with --model binary, a binary "
                                          "lens) to the observations and writes the result to "
                                          "<json> (- for standard output), with no window. "
                                          "Starts from --event when given, otherwise from the "
                                          "data alone (a binary: the point lens first, then a "
                                          "planet placed where its residuals stray)."),
                           QStringLiteral("json")),
        QCommandLineOption(Name(EvaluateName),
                           QStringLiteral("Writes the chi-squared and each file's fluxes of the "
                                          "--event parameters to <json> (- for standard output), "
                                          "with no window."),
                           QStringLiteral("json")),
        QCommandLineOption(Name(ObservationsName),
                           QStringLiteral("A photometry file of time (HJD), magnitude and its "
                                          "error, for --fit and --evaluate; may be given more "
                                          "than once."),
                           QStringLiteral("file")),
        QCommandLineOption(Name(FluxObservationsName),
                           QStringLiteral("A photometry file of time (HJD), flux and its error; "
                                          "may be given more than once."),
                           QStringLiteral("file")),
        QCommandLineOption(Name(EventName),
                           QStringLiteral("The event's parameters: \"t_0=...,u_0=...,t_E=...\" "
                                          "(t_0 in HJD, t_E in days), with rho=... for "
                                          "--finite-source and s=...,q=...,alpha=... (degrees) "
                                          "for --model binary. With --light-curve or --replay, "
                                          "the event whose sweep they show."),
                           QStringLiteral("params")),
        QCommandLineOption(Name(FiniteSourceName),
                           QStringLiteral("The source is a disc of radius rho (in ring radii), "
                                          "for --fit, --evaluate and the --event of "
                                          "--light-curve and --replay.")),
        QCommandLineOption(Name(LimbDarkeningName),
                           QStringLiteral("The disc's linear limb darkening Gamma, 0 to 1 (0, "
                                          "a uniform disc)."),
                           QStringLiteral("G")),
    });
}

// This also holds for a line that SweepEventGiven claims, such as --light-curve with --event. Such
// a line has to go to ReadSweepEvent, since ReadEventOptions refuses --event without a fit or an
// evaluation.
bool EventOptionsGiven(const QCommandLineParser& parser)
{
    return std::any_of(std::begin(OwnOptions), std::end(OwnOptions),
                       [&](const char* option) { return parser.isSet(Name(option)); });
}

std::optional<QString> ReadEventOptions(const QCommandLineParser& parser,
                                        const std::function<bool(const QString&)>& isQtOption,
                                        EventCommandOptions& options)
{
    // Mistake does not derive from std::exception, so a general handler further up would miss it.
    // When a message is returned, `options` may be half filled and is not to be used.
    try {
        ReadInto(parser, isQtOption, options);
        return std::nullopt;
    } catch (const Mistake& mistake) {
        return mistake.message;
    }
}

bool SweepEventGiven(const QCommandLineParser& parser)
{
    // With a fit or an evaluation, the same three options describe the event being fitted, and the
    // line belongs to ReadEventOptions.
    if (parser.isSet(Name(FitName)) || parser.isSet(Name(EvaluateName))) {
        return false;
    }
    // The source options count even without --event, so that --finite-source alone reaches
    // ReadSweepEvent and gets the message that --event is needed.
    return parser.isSet(Name(EventName)) || parser.isSet(Name(FiniteSourceName)) ||
           parser.isSet(Name(LimbDarkeningName));
}

std::optional<QString> ReadSweepEvent(const QCommandLineParser& parser, const QString& command,
                                      lens::events::EventModel& model,
                                      lens::events::EventParameters& parameters)
{
    try {
        for (const char* option : {ObservationsName, FluxObservationsName}) {
            Check(!parser.isSet(Name(option)),
                  QStringLiteral("--%1 is only for --fit and --evaluate").arg(Name(option)));
        }
        Check(parser.isSet(Name(EventName)),
              QStringLiteral("%1 needs --event with the event's parameters").arg(command));
        // The model is stored before the parameters are read, so a mistake in --event can leave a
        // new model beside old parameters. Use the two only when no message is returned.
        model = ReadModel(parser, QStringLiteral("%1 with --event takes").arg(command));
        parameters = ReadParameters(parser.value(Name(EventName)), model);
        return std::nullopt;
    } catch (const Mistake& mistake) {
        return mistake.message;
    }
}
