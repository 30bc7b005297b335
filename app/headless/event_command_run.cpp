/*
 * Carries out a fit or an evaluation from options that were already checked and writes the result
 * as one JSON document. RunEventCommand reads the photometry into an ObservedEvent, has the model
 * fitted or evaluated, lets ResultJson build the whole text in memory and passes it to WriteJson.
 * The output is opened last, so an exception before that leaves an earlier result file as it was.
 * The files keep the order of the options, which is what pairs each with its fluxes.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "event_command.h"
#include "lens/events/event_fit.h"
#include "lens/events/observed_event.h"
#include "lens/events/photometry.h"

namespace {

using lens::events::EventParameters;
using lens::events::ParameterKey;

/// A number for the JSON file; one that is not finite (an uncertainty not found) is null.
QJsonValue JsonNumber(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// Builds the document from values that are already final. Without a `search`, as for an
// evaluation, the keys about the planet are left out altogether instead of being written as null.
QByteArray ResultJson(const EventCommandOptions& options,
                      const lens::events::EventEvaluation& evaluation,
                      const EventParameters& parameters, const EventParameters& uncertainties,
                      const std::optional<lens::events::PlanetSearch>& search, double seconds)
{
    QJsonObject values;
    QJsonObject errors;
    for (ParameterKey key : lens::events::ParameterKeys(options.model)) {
        const QString name = QString::fromLatin1(lens::events::KeyName(key).data());
        values.insert(name, JsonNumber(parameters[key]));
        errors.insert(name, JsonNumber(uncertainties[key]));
    }
    QJsonArray fluxes;
    // Files and fluxes are paired by position alone, so `evaluation` has to come from an event
    // built from options.files in this order, with an entry for each file.
    for (qsizetype k = 0; k < options.files.size(); ++k) {
        const lens::events::FileFluxes& f = evaluation.fluxes[static_cast<std::size_t>(k)];
        fluxes.append(QJsonObject{{QStringLiteral("file"), options.files[k].path},
                                  {QStringLiteral("source"), JsonNumber(f.source)},
                                  {QStringLiteral("blend"), JsonNumber(f.blend)}});
    }
    QJsonObject root{
        {QStringLiteral("chi2"), JsonNumber(evaluation.chi2)},
        {QStringLiteral("points"), static_cast<qint64>(evaluation.points)},
        {QStringLiteral("parameters"), values},
        {QStringLiteral("uncertainties"), errors},
        {QStringLiteral("fluxes"), fluxes},
        {QStringLiteral("seconds"), seconds},
    };
    if (search) {
        // A binary fitted from the data alone: the point lens it was weighed against.
        root.insert(QStringLiteral("planet_found"), search->planetFound);
        root.insert(QStringLiteral("point_lens_chi2"), JsonNumber(search->pointLensChi2));
        root.insert(QStringLiteral("delta_chi2"),
                    search->anomalyFound ? JsonNumber(search->deltaChi2) : QJsonValue());
        root.insert(QStringLiteral("anomaly"),
                    search->anomalyFound
                        ? QJsonValue(QJsonObject{
                              {QStringLiteral("time"), JsonNumber(search->anomalyTime)},
                              {QStringLiteral("duration"), JsonNumber(search->anomalyDuration)}})
                        : QJsonValue());
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

/// Writes `json` to the file named, or to standard output for "-"; the message of a failure.
QString WriteJson(const QByteArray& json, const QString& fileName)
{
    if (fileName == QLatin1String("-")) {
        // fwrite may only fill a buffer, so the result counts as written once fflush has succeeded
        // too.
        const bool written =
            std::fwrite(json.constData(), 1, static_cast<std::size_t>(json.size()), stdout) ==
                static_cast<std::size_t>(json.size()) &&
            std::fflush(stdout) == 0;
        return written ? QString() : QStringLiteral("Cannot write to standard output");
    }
    QFile file(fileName);
    // The tests stop at the first step that fails. The flush brings out an error such as a full
    // disk while it can still be reported; the closing when `file` goes out of scope reports
    // nothing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(json) != json.size() || !file.flush()) {
        return QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString());
    }
    return {};
}

}  // namespace

EventCommandOutcome RunEventCommand(const EventCommandOptions& options)
{
    try {
        std::vector<lens::events::Photometry> files;
        for (const ObservationFile& file : options.files) {
            // encodeName turns the path into the bytes the file system expects.
            files.push_back(lens::events::ReadPhotometryFile(
                QFile::encodeName(file.path).toStdString(),
                file.fluxes ? lens::events::PhotometryKind::Fluxes
                            : lens::events::PhotometryKind::Magnitudes));
            // Messages name the file as it was given.
            files.back().file = file.path.toStdString();
        }
        const lens::events::ObservedEvent event(std::move(files));
        // The clock starts after the files are read and stops before the JSON is built, so
        // "seconds" covers the fit or the evaluation with its uncertainties.
        QElapsedTimer timer;
        timer.start();
        EventParameters parameters;
        EventParameters uncertainties;
        lens::events::EventEvaluation evaluation;
        std::optional<lens::events::PlanetSearch> search;
        if (options.fit) {
            lens::events::FitOptions fitOptions;
            // An empty optional is passed on as it is and means a fit from the data alone.
            fitOptions.start = options.parameters;
            // On a terminal the fit shows how far it has come, on one line redrawn at most
            // five times a second.
            const bool terminal = isatty(fileno(stderr)) != 0;
            QElapsedTimer shown;
            bool drawn = false;
            if (terminal) {
                // The callback holds references to `shown` and `drawn`, which live until FitEvent
                // has returned; it must not be kept beyond this block.
                fitOptions.progress = [&](const lens::events::FitProgress& progress) {
                    // `drawn` is tested first because `shown` is not started before the first
                    // drawing. A call 150 ms after the last one is skipped at 40 %, but the one at
                    // 100 % is drawn however soon it comes.
                    if (drawn && shown.elapsed() < 200 && progress.fraction < 1) {
                        return;
                    }
                    shown.start();
                    drawn = true;
                    // The carriage return puts each text over the previous one. Standard error
                    // keeps it out of a result written to standard output.
                    std::fprintf(stderr, "\rfit: %3.0f %%, %zu models tried, best chi2 %.2f ",
                                 100 * progress.fraction, progress.models, progress.bestChi2);
                    if (progress.fraction >= 1) {
                        std::fputc('\n', stderr);
                    }
                    std::fflush(stderr);
                };
            }
            const lens::events::FitResult fit =
                lens::events::FitEvent(event, options.model, fitOptions);
            parameters = fit.parameters;
            uncertainties = fit.uncertainties;
            evaluation = fit.evaluation;
            search = fit.search;
        } else {
            // Needs parameters to be present, which ReadEventOptions ensures for an evaluation.
            parameters = *options.parameters;
            evaluation = event.Evaluate(options.model, parameters);
            uncertainties = lens::events::ParameterUncertainties(event, options.model, parameters);
        }
        // Nanoseconds become seconds: 2500000000 gives 2.5.
        const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
        const QString failure = WriteJson(
            ResultJson(options, evaluation, parameters, uncertainties, search, seconds),
            options.outputFile);
        return {failure.isEmpty() ? 0 : 1, failure};
    } catch (const lens::events::PhotometryError& error) {
        return {1, QString::fromStdString(error.what())};
    } catch (const std::exception& error) {
        return {1, QString::fromLocal8Bit(error.what())};
    }
}
