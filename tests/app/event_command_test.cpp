// --fit and --evaluate: what each command line runs or why it is refused, the JSON written for
// the published event OGLE-2008-BLG-092, and the real program's output and errors.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "command_line.h"
#include "headless.h"

namespace {

// The path macro has to expand to a plain string literal, because QStringLiteral builds the string
// at compile time.
const QString Data = QStringLiteral(POINTLENS_EVENTS_DATA_DIR);
// Built from Data, so it must stay below it: globals of one source file are initialised in the
// order they are written.
const QString Ob08092 = Data + QStringLiteral("/OB08092/phot_ob08092_O4.dat");
/// The published best fit (MulensModel's example 16).
const QString Published =
    QStringLiteral("t_0=2455379.5712649063,u_0=0.5222543905896996,t_E=17.957263897876988");

// Splits at every space, with no quoting, so no argument can hold one. A path put into the line,
// as evaluateAtThePublishedFit does, must therefore be free of spaces.
ParsedCommandLine Parse(const QString& commandLine)
{
    // Stands in the program name's place, ahead of the real arguments, as in argv.
    QStringList arguments{QStringLiteral("pointlens")};
    // Empty parts are dropped, so a doubled or trailing space in a row's text does not turn into
    // an empty argument.
    arguments += commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return ParseCommandLine(arguments);
}

/// The real program run with no display: its status, standard output and standard error.
struct ProgramRun {
    // Stays -1 when the program gave no exit code. The tests compare with 0 or 1, so such a run
    // fails them.
    int status = -1;
    QByteArray output;
    QString errors;
};

// Blocks until the program ends and returns what it wrote. A program that does not start, crashes
// or outlasts the time limit gives the default ProgramRun: status -1 and empty texts, so the
// failure message of the calling test is blank then.
ProgramRun RunProgram(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a value such as offscreen, inherited from the test run, would let
    // a start that needs a display succeed unnoticed.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QLatin1String(name));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(POINTLENS_BINARY), arguments);
    // The limit is in milliseconds, two minutes. waitForFinished is also false when the program
    // could not be started, while a crash passes it and is caught by exitStatus. On a timeout the
    // QProcess destructor kills the program.
    if (!program.waitForFinished(120000) || program.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    // Standard output stays as raw bytes because QJsonDocument::fromJson takes UTF-8 bytes; only
    // the error text is decoded, with the locale's encoding.
    return {program.exitCode(), program.readAllStandardOutput(),
            QString::fromLocal8Bit(program.readAllStandardError())};
}

// Gives an empty object when the file cannot be opened or does not hold a JSON object, so the
// caller's check of the keys is what reports the failure.
QJsonObject ReadJson(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The sort is by character code, and the expected lists must be written in that order: t_0 before
// t_E, since digits precede capitals, and point_lens_chi2 before points, since '_' precedes 's'.
QStringList Keys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

}  // namespace

// Qt Test runs the private slots in the order declared, and refusedCommandLines once for each row
// of its _data slot. The tests work at three depths: Parse alone for what a command line means,
// RunHeadless inside this process for the JSON file, and RunProgram where the exit status and the
// two output streams matter. No state is shared between slots, so each can run alone.
class EventCommandTest : public QObject {
    Q_OBJECT

private slots:
    void refusedCommandLines_data();
    void refusedCommandLines();
    void filesKeepTheirOrderAndKind();
    void parametersAndModel();
    void evaluateAtThePublishedFit();
    void fitFromTheDataAloneOnStandardOutput();
    void finiteSourceAddsRho();
    void binaryAtThePublishedPlanet();
    void planetSearchWithoutAPlanet();
    void brokenFileEndsWithOneLine();
    void unwritableOutputFails();
};

// Each row is a command line with one mistake and a piece of the message it must produce. The
// other arguments should stay valid, or a different refusal may come first and the row would no
// longer test its own.
void EventCommandTest::refusedCommandLines_data()
{
    // The columns have to exist before the first row, and their names and types must match the
    // QFETCH lines in refusedCommandLines.
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("message");

    // The trailing space lets each row append its options directly.
    const QString obs = QStringLiteral("--observations a.dat ");
    const auto row = [](const char* name, const QString& line, const char* message) {
        QTest::newRow(name) << line << QString::fromUtf8(message);
    };
    row("observations alone", obs, "--observations is only for --fit and --evaluate");
    row("finite source alone", QStringLiteral("--finite-source"),
        "--finite-source is only for --fit, --evaluate, --light-curve and --replay");
    row("event with exported frames", QStringLiteral("--export-frames d --frames 1 --event t_0=1"),
        "--event is only for --fit, --evaluate, --light-curve and --replay");
    row("both commands", obs + QStringLiteral("--fit a --evaluate b"),
        "--fit and --evaluate cannot go together");
    // The one row with a command but without obs, as the absence of files is its subject.
    row("no files", QStringLiteral("--fit out.json"),
        "--fit needs --observations or --flux-observations");
    row("window option", obs + QStringLiteral("--fit - --go"), "--go is not for --fit");
    row("another command", obs + QStringLiteral("--evaluate - --caustics c.csv"),
        "--caustics is not for --evaluate");
    row("lens option", obs + QStringLiteral("--fit - --ring-radius 30"),
        "--ring-radius is not for --fit");
    row("stray argument", obs + QStringLiteral("--fit - extra"), "unexpected argument 'extra'");
    // Only --evaluate insists on parameters; fitFromTheDataAloneOnStandardOutput runs --fit
    // without them.
    row("evaluate without parameters", obs + QStringLiteral("--evaluate -"),
        "--evaluate needs --event");
    row("isothermal model", obs + QStringLiteral("--fit - --model sis"),
        "take --model point or binary, not 'sis'");
    // Ends with "--event ", so the binary rows add just their list of pairs.
    const QString binary = obs + QStringLiteral("--evaluate - --model binary --event ");
    row("binary without alpha", binary + QStringLiteral("t_0=2848,u_0=0.13,t_E=61,s=1.1,q=0.004"),
        "--event lacks alpha (it needs t_0, u_0, t_E, s, q, alpha)");
    row("binary unknown key",
        binary + QStringLiteral("t_0=2848,u_0=0.13,t_E=61,s=1.1,q=0.004,alpha=44,d=1"),
        "--event knows t_0, u_0, t_E, s, q, alpha, not 'd'");
    row("binary rho without a disc",
        binary + QStringLiteral("t_0=2848,u_0=0.13,t_E=61,s=1.1,q=0.004,alpha=44,rho=0.001"),
        "rho needs --finite-source");
    // The upper end of the range is what is tested: q=2 is a valid number above 0 but exceeds 1.
    row("binary mass ratio above one",
        binary + QStringLiteral("t_0=2848,u_0=0.13,t_E=61,s=1.1,q=2,alpha=44"),
        "q takes a number above 0 up to 1, not '2'");
    row("binary separation zero",
        binary + QStringLiteral("t_0=2848,u_0=0.13,t_E=61,s=0,q=0.004,alpha=44"),
        "s takes a number above 0");
    row("binary angle", binary + QStringLiteral("t_0=2848,u_0=0.13,t_E=61,s=1.1,q=0.004,alpha=400"),
        "alpha takes degrees from -360 to 360, not '400'");
    row("missing key", obs + QStringLiteral("--evaluate - --event t_0=5379,u_0=0.5"),
        "--event lacks t_E");
    // The three required keys are all present, so tE is refused for being unknown and not because
    // t_E is missing.
    row("unknown key", obs + QStringLiteral("--fit - --event t_0=5379,u_0=0.5,t_E=18,tE=3"),
        "--event knows t_0, u_0, t_E, not 'tE'");
    // Unlike tE above, q is a known key that belongs to another model, and the message says which
    // model takes it.
    row("binary key", obs + QStringLiteral("--fit - --event t_0=5379,u_0=0.5,t_E=18,q=0.01"),
        "q is for --model binary");
    // This row and the next are the two halves of one rule: rho without --finite-source is
    // refused, and so is --evaluate with --finite-source but no rho.
    row("rho without a disc", obs + QStringLiteral("--fit - --event t_0=5379,u_0=0.5,t_E=18,rho=0.01"),
        "rho needs --finite-source");
    row("disc without rho",
        obs + QStringLiteral("--evaluate - --finite-source --event t_0=5379,u_0=0.5,t_E=18"),
        "--event lacks rho");
    // The two values differ, 0.5 and 1; neither silently wins.
    row("key twice", obs + QStringLiteral("--fit - --event t_0=5379,u_0=0.5,t_E=18,u_0=1"),
        "--event gives u_0 twice");
    row("no equals sign", obs + QStringLiteral("--fit - --event t_0=5379,u_0,t_E=18"),
        "key=value pairs separated by commas, not 'u_0'");
    row("not a number", obs + QStringLiteral("--fit - --event t_0=5379,u_0=half,t_E=18"),
        "u_0 takes a number, not 'half'");
    // The accepted forms, seen in parametersAndModel, look like 5379.25, 55379.25 and 2455379.25;
    // 200000 fits none of them.
    row("time in no base", obs + QStringLiteral("--fit - --event t_0=200000,u_0=0.5,t_E=18"),
        "t_0 takes HJD");
    row("negative t_E", obs + QStringLiteral("--fit - --event t_0=5379,u_0=0.5,t_E=-18"),
        "t_E takes days above 0");
    // One step past the limit of 10, with the other values valid.
    row("u_0 too far", obs + QStringLiteral("--fit - --event t_0=5379,u_0=11,t_E=18"),
        "u_0 takes a number from -10 to 10");
    row("rho too large",
        obs + QStringLiteral("--fit - --finite-source --event t_0=5379,u_0=0.5,t_E=18,rho=20"),
        "rho takes a number above 0");
    row("limb darkening without a disc", obs + QStringLiteral("--fit - --limb-darkening 0.4"),
        "--limb-darkening is only for --finite-source");
    row("limb darkening out of range",
        obs + QStringLiteral("--fit - --finite-source --limb-darkening 1.5"),
        "--limb-darkening takes a number from 0 to 1, not '1.5'");
}

// The status must be 2 for a refused command line, as against 1 for a run that fails later. The
// message is looked for as a piece of the text, so rows may leave out its beginning or end.
void EventCommandTest::refusedCommandLines()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, message);
    const ParsedCommandLine parsed = Parse(commandLine);
    QCOMPARE(parsed.exitStatus, std::optional<int>(2));
    QVERIFY2(parsed.text.startsWith(QStringLiteral("pointlens: ")), qPrintable(parsed.text));
    QVERIFY2(parsed.text.contains(message), qPrintable(parsed.text));
    // One newline means the whole refusal is a single line.
    QCOMPARE(parsed.text.count(QLatin1Char('\n')), 1);
}

void EventCommandTest::filesKeepTheirOrderAndKind()
{
    // The two kinds of file alternate on purpose: gathering them by kind would give a, c, b. The
    // last pair, -platform x, is an option for Qt itself and must be let through, with x not taken
    // for a stray argument.
    const ParsedCommandLine parsed = Parse(QStringLiteral(
        "--observations a --flux-observations b --observations c --fit out.json -platform x"));
    // An empty exitStatus means the command line was accepted and the program should go on;
    // otherwise the refusal text is shown.
    QVERIFY2(!parsed.exitStatus, qPrintable(parsed.text));
    QCOMPARE(parsed.options.command, CommandKind::Event);
    const EventCommandOptions& event = parsed.options.event;
    QVERIFY(event.fit);
    QCOMPARE(event.outputFile, QStringLiteral("out.json"));
    // QCOMPARE leaves the test on failure, so the loop below cannot index past the end of the
    // list.
    QCOMPARE(event.files.size(), 3);
    const char* names[] = {"a", "b", "c"};
    const bool fluxes[] = {false, true, false};
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(event.files[k].path, QString::fromLatin1(names[k]));
        QCOMPARE(event.files[k].fluxes, fluxes[k]);
    }
    QVERIFY(!event.parameters);
    QVERIFY(!event.model.finiteSource);
}

// The keys come in a different order from the one in the messages, and the values are read back by
// key, so order on the command line must not matter.
void EventCommandTest::parametersAndModel()
{
    using lens::events::ParameterKey;
    // t_0 in any of the photometry's time bases, written back as full HJD.
    const ParsedCommandLine parsed = Parse(QStringLiteral(
        "--evaluate - --observations a --model point --finite-source --limb-darkening 0.44 "
        "--event u_0=-0.1,t_E=20.5,t_0=5379.25,rho=0.002"));
    QVERIFY2(!parsed.exitStatus, qPrintable(parsed.text));
    const EventCommandOptions& event = parsed.options.event;
    QVERIFY(!event.fit);
    QVERIFY(event.model.finiteSource);
    QCOMPARE(event.model.limbDarkening, 0.44);
    // Must come before the reads below, which dereference the optional.
    QVERIFY(event.parameters);
    // 5379.25 is short by 2450000, giving 2455379.25. In the loop below 55379.25 is short by
    // 2400000 and gives the same value, with no half day added, and the full form stays as it is.
    QCOMPARE((*event.parameters)[ParameterKey::T0], 2455379.25);
    QCOMPARE((*event.parameters)[ParameterKey::U0], -0.1);
    QCOMPARE((*event.parameters)[ParameterKey::TE], 20.5);
    QCOMPARE((*event.parameters)[ParameterKey::Rho], 0.002);
    for (const char* t0 : {"55379.25", "2455379.25"}) {
        const ParsedCommandLine other = Parse(
            QStringLiteral("--fit - --observations a --event t_0=%1,u_0=0.1,t_E=20")
                .arg(QLatin1String(t0)));
        QVERIFY2(!other.exitStatus, qPrintable(other.text));
        QCOMPARE((*other.options.event.parameters)[ParameterKey::T0], 2455379.25);
    }
}

// Runs the command in this process and reads back the file it wrote. The temporary folder is
// deleted when the test returns, so the JSON has to be read before that.
void EventCommandTest::evaluateAtThePublishedFit()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.json"));
    const ParsedCommandLine parsed =
        Parse(QStringLiteral("--observations %1 --evaluate %2 --event %3").arg(Ob08092, out, Published));
    QVERIFY2(!parsed.exitStatus, qPrintable(parsed.text));
    const HeadlessOutcome outcome = RunHeadless(parsed.options);
    QVERIFY2(outcome.status == 0, qPrintable(outcome.message));
    const QJsonObject json = ReadJson(out);
    QCOMPARE(Keys(json), (QStringList{QStringLiteral("chi2"), QStringLiteral("fluxes"),
                                      QStringLiteral("parameters"), QStringLiteral("points"),
                                      QStringLiteral("seconds"), QStringLiteral("uncertainties")}));
    // An absolute tolerance: 427.1556 to 427.2556 passes. A missing value reads as 0 and fails.
    QVERIFY2(std::abs(json[QStringLiteral("chi2")].toDouble() - 427.2056) <= 0.05,
             qPrintable(QString::number(json[QStringLiteral("chi2")].toDouble())));
    QCOMPARE(json[QStringLiteral("points")].toInt(), 383);
    // The parameters as given.
    const QJsonObject parameters = json[QStringLiteral("parameters")].toObject();
    // QCOMPARE on doubles allows a relative difference of about 1e-12, which for t_0 is some
    // 2.5e-6 days.
    QCOMPARE(parameters[QStringLiteral("t_0")].toDouble(), 2455379.5712649063);
    QCOMPARE(parameters[QStringLiteral("u_0")].toDouble(), 0.5222543905896996);
    QCOMPARE(parameters[QStringLiteral("t_E")].toDouble(), 17.957263897876988);
    // Uncertainties are expected from --evaluate too, although it fits nothing.
    QCOMPARE(Keys(json[QStringLiteral("uncertainties")].toObject()),
             (QStringList{QStringLiteral("t_0"), QStringLiteral("t_E"), QStringLiteral("u_0")}));
    const QJsonArray fluxes = json[QStringLiteral("fluxes")].toArray();
    // One entry for each data file, here one; checked before the entry is read.
    QCOMPARE(fluxes.size(), 1);
    const QJsonObject file = fluxes[0].toObject();
    QCOMPARE(file[QStringLiteral("file")].toString(), Ob08092);
    const double source = file[QStringLiteral("source")].toDouble();
    const double blend = file[QStringLiteral("blend")].toDouble();
    // Half a percent of 1661.04 is about 8.3, so 1652.7 to 1669.3 passes. The blend gets the same
    // 8.3, since half a percent of its own 30.74 would leave only 0.15.
    QVERIFY2(std::abs(source / 1661.0434686898298 - 1) <= 0.005, qPrintable(QString::number(source)));
    // 0.5 % of the source flux, as the blend is small.
    QVERIFY2(std::abs(blend - 30.74466592661428) <= 0.005 * 1661.04,
             qPrintable(QString::number(blend)));
    // A missing key would also read as 0 here; its presence is already settled by the list of keys
    // above.
    QVERIFY(json[QStringLiteral("seconds")].toDouble() >= 0);
}

// The file name "-" sends the JSON to standard output. Standard error must stay empty, and the
// output is parsed whole, so nothing else may be printed there.
void EventCommandTest::fitFromTheDataAloneOnStandardOutput()
{
    const ProgramRun run =
        RunProgram({QStringLiteral("--observations"), Ob08092, QStringLiteral("--fit"),
                    QStringLiteral("-")});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors));
    const QJsonObject json = QJsonDocument::fromJson(run.output).object();
    // Bounded only from above: without a starting point the fit must do as well as the published
    // 427.2056, and doing better is no failure.
    QVERIFY2(json[QStringLiteral("chi2")].toDouble() <= 427.21, run.output.constData());
    const QJsonObject p = json[QStringLiteral("parameters")].toObject();
    // Inside the published posterior's ranges.
    const struct {
        const char* key;
        double low;
        double high;
    } ranges[] = {
        {"t_0", 2455379.57146 - 0.04398, 2455379.57146 + 0.04361},
        {"u_0", 0.52337 - 0.02331, 0.52337 + 0.02666},
        {"t_E", 17.93810 - 0.53339, 17.93810 + 0.50567},
    };
    for (const auto& range : ranges) {
        const double value = p[QLatin1String(range.key)].toDouble();
        QVERIFY2(value > range.low && value < range.high,
                 qPrintable(QStringLiteral("%1 = %2").arg(QLatin1String(range.key)).arg(value)));
    }
    // An uncertainty written as null reads as 0 and fails as well.
    for (const QJsonValue& error : json[QStringLiteral("uncertainties")].toObject()) {
        QVERIFY(error.toDouble() > 0);
    }
}

// A binary from the data alone on an event a point lens explains: the point lens is the answer,
// with no binary parameters, and the search's fields say so; the usual fields stay.
void EventCommandTest::planetSearchWithoutAPlanet()
{
    const ProgramRun run = RunProgram({QStringLiteral("--observations"), Ob08092,
                                       QStringLiteral("--fit"), QStringLiteral("-"),
                                       QStringLiteral("--model"), QStringLiteral("binary")});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    const QJsonObject json = QJsonDocument::fromJson(run.output).object();
    // The six usual keys plus anomaly, delta_chi2, planet_found and point_lens_chi2.
    QCOMPARE(Keys(json),
             (QStringList{QStringLiteral("anomaly"), QStringLiteral("chi2"),
                          QStringLiteral("delta_chi2"), QStringLiteral("fluxes"),
                          QStringLiteral("parameters"), QStringLiteral("planet_found"),
                          QStringLiteral("point_lens_chi2"), QStringLiteral("points"),
                          QStringLiteral("seconds"), QStringLiteral("uncertainties")}));
    // The default of true makes a missing or non-boolean value fail instead of passing as "no
    // planet".
    QCOMPARE(json[QStringLiteral("planet_found")].toBool(true), false);
    // isNull holds for a written null, not for an absent key, so the field has to be there. The
    // same goes for s, q and alpha below.
    QVERIFY(json[QStringLiteral("anomaly")].isNull());
    QVERIFY(json[QStringLiteral("delta_chi2")].isNull());
    // With the point lens as the answer, both numbers describe the same fit.
    QCOMPARE(json[QStringLiteral("point_lens_chi2")].toDouble(),
             json[QStringLiteral("chi2")].toDouble());
    QVERIFY2(json[QStringLiteral("chi2")].toDouble() <= 427.21, run.output.constData());
    const QJsonObject p = json[QStringLiteral("parameters")].toObject();
    for (const char* key : {"s", "q", "alpha"}) {
        QVERIFY2(p[QLatin1String(key)].isNull(), key);
    }
    QVERIFY(p[QStringLiteral("t_E")].toDouble() > 17 && p[QStringLiteral("t_E")].toDouble() < 19);
}

void EventCommandTest::finiteSourceAddsRho()
{
    // Published ends without a comma, so rho is appended with its own.
    const ProgramRun run = RunProgram(
        {QStringLiteral("--observations"), Ob08092, QStringLiteral("--evaluate"),
         QStringLiteral("-"), QStringLiteral("--finite-source"), QStringLiteral("--event"),
         Published + QStringLiteral(",rho=0.001")});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    const QJsonObject json = QJsonDocument::fromJson(run.output).object();
    QCOMPARE(json[QStringLiteral("parameters")].toObject()[QStringLiteral("rho")].toDouble(), 0.001);
    // Only the key's presence is asked for; a null value would pass.
    QVERIFY(json[QStringLiteral("uncertainties")].toObject().contains(QStringLiteral("rho")));
    // The source never comes within 0.5 ring radii of the lens: a small disc changes nothing.
    QVERIFY(std::abs(json[QStringLiteral("chi2")].toDouble() - 427.2056) <= 0.05);
}

// OGLE-2003-BLG-235 (Bond et al. 2004), OGLE magnitudes and MOA fluxes, at the published binary
// fit (α turned into the convention of Skowron et al. 2011): with the disc at every point its χ²
// is 1643.60 (the published 1644.32 took a point source away from the anomaly).
void EventCommandTest::binaryAtThePublishedPlanet()
{
    // One file of each kind, and the order of these options fixes the order of the entries in
    // fluxes, which the loop below relies on.
    const ProgramRun run = RunProgram(
        {QStringLiteral("--observations"), Data + QStringLiteral("/OB03235/OB03235_OGLE.txt"),
         QStringLiteral("--flux-observations"), Data + QStringLiteral("/OB03235/OB03235_MOA.txt"),
         QStringLiteral("--evaluate"), QStringLiteral("-"), QStringLiteral("--model"),
         QStringLiteral("binary"), QStringLiteral("--finite-source"), QStringLiteral("--event"),
         QStringLiteral("t_0=2452848.1246413593,u_0=0.13077424756331346,t_E=62.1115925977469,"
                        "rho=0.0009026783479118898,s=1.118492277496811,"
                        "q=0.003861855664894637,alpha=43.299712544845")});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    const QJsonObject json = QJsonDocument::fromJson(run.output).object();
    const double chi2 = json[QStringLiteral("chi2")].toDouble();
    // A relative tolerance, so 1641.96 to 1645.24 passes; the point-source 1644.32 lies inside it
    // too.
    QVERIFY2(std::abs(chi2 / 1643.60 - 1) <= 1e-3, qPrintable(QString::number(chi2)));
    // Counts the points of both files together.
    QCOMPARE(json[QStringLiteral("points")].toInt(), 1535);
    QCOMPARE(Keys(json[QStringLiteral("parameters")].toObject()),
             (QStringList{QStringLiteral("alpha"), QStringLiteral("q"), QStringLiteral("rho"),
                          QStringLiteral("s"), QStringLiteral("t_0"), QStringLiteral("t_E"),
                          QStringLiteral("u_0")}));
    // The published fluxes, to the 1 % their posteriors allow.
    const QJsonArray fluxes = json[QStringLiteral("fluxes")].toArray();
    QCOMPARE(fluxes.size(), 2);
    // One row for each file in command-line order, source then blend. Comparing ratios also works
    // for the negative second blend: a value of the right size but the wrong sign gives a ratio of
    // -1, which is 2 away from 1.
    const double published[2][2] = {{8.916830439840542, 3.016002940234999},
                                    {611.937887681789, -605.1043288009473}};
    for (int k = 0; k < 2; ++k) {
        const QJsonObject f = fluxes[k].toObject();
        QVERIFY(std::abs(f[QStringLiteral("source")].toDouble() / published[k][0] - 1) <= 0.01);
        QVERIFY(std::abs(f[QStringLiteral("blend")].toDouble() / published[k][1] - 1) <= 0.01);
    }
    // The binary's mass ratio has a curvature: a finite uncertainty, well below q itself.
    const double qError = json[QStringLiteral("uncertainties")].toObject()[QStringLiteral("q")].toDouble();
    QVERIFY2(qError > 0 && qError < 0.003861855664894637, qPrintable(QString::number(qError)));
}

void EventCommandTest::brokenFileEndsWithOneLine()
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.dat"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("5000 15 0.01\n5001 15 0.01\n5002 15.2 zero\n");
    // Closing flushes the text to disk, where the separate program can read it.
    file.close();
    const QString out = dir.filePath(QStringLiteral("out.json"));
    // The good file comes first, so the message must name the second one.
    const ProgramRun run = RunProgram({QStringLiteral("--observations"), Ob08092,
                                       QStringLiteral("--observations"), broken,
                                       QStringLiteral("--fit"), out});
    QCOMPARE(run.status, 1);
    // The whole text is compared, so any additional line on standard error fails the test.
    QCOMPARE(run.errors, QStringLiteral("pointlens: \"%1\" line 3 column 3: the uncertainty "
                                        "'zero' is not a number\n")
                             .arg(broken));
    // A failed run must not leave an output file behind, not even a partial one.
    QVERIFY(!QFile::exists(out));
}

// The data and parameters are valid, so the missing folder is the only cause of failure.
void EventCommandTest::unwritableOutputFails()
{
    const ProgramRun run = RunProgram({QStringLiteral("--observations"), Ob08092,
                                       QStringLiteral("--evaluate"),
                                       QStringLiteral("/no/such/folder/out.json"),
                                       QStringLiteral("--event"), Published});
    QCOMPARE(run.status, 1);
    // Only the beginning is fixed, leaving room for a reason after the path; the newline count
    // below still holds it to one line.
    QVERIFY2(run.errors.startsWith(QStringLiteral("pointlens: Cannot write \"/no/such/folder/out.json\"")),
             qPrintable(run.errors));
    QCOMPARE(run.errors.count(QLatin1Char('\n')), 1);
}

// Creates a QCoreApplication without any GUI, so the tests themselves need no display either. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(EventCommandTest)
#include "event_command_test.moc"
