#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "lens/events/event_model.h"

class QCommandLineParser;

/// A photometry file of --fit or --evaluate.
struct ObservationFile {
    QString path;
    bool fluxes = false;  ///< --flux-observations: flux and its error; otherwise magnitudes
};

/// What --fit and --evaluate were asked to do.
struct EventCommandOptions {
    bool fit = false;          ///< --fit; otherwise --evaluate
    QString outputFile;        ///< the JSON file written; "-" for standard output
    QList<ObservationFile> files;  ///< in the order given
    lens::events::EventModel model;
    /// --event: where --fit starts, or what --evaluate evaluates.
    std::optional<lens::events::EventParameters> parameters;
};

/// Adds --fit, --evaluate and their options to `parser`.
void AddEventOptions(QCommandLineParser& parser);

/// True when the command line names any option of --fit and --evaluate (--model, which the
/// window takes too, aside).
bool EventOptionsGiven(const QCommandLineParser& parser);

/// Reads --fit or --evaluate with their options into `options`. Returns the one-line message of
/// a mistake: an option neither command uses (`isQtOption` tells Qt's own, which pass), a
/// missing or wrong parameter, an unknown key. Only for a parser EventOptionsGiven holds for.
std::optional<QString> ReadEventOptions(const QCommandLineParser& parser,
                                        const std::function<bool(const QString&)>& isQtOption,
                                        EventCommandOptions& options);

/// True when --event, --finite-source or --limb-darkening come without --fit and --evaluate: the
/// event whose sweep --light-curve measures or the window replays.
bool SweepEventGiven(const QCommandLineParser& parser);

/// Reads --event with --model, --finite-source and --limb-darkening for the sweep of `command`
/// (--light-curve, --replay) into `model` and `parameters`. Returns the one-line message of a
/// mistake: a missing or wrong parameter, an unknown key, observations, which only the fits read.
std::optional<QString> ReadSweepEvent(const QCommandLineParser& parser, const QString& command,
                                      lens::events::EventModel& model,
                                      lens::events::EventParameters& parameters);

/// How --fit or --evaluate ended: the exit status and, on failure, a one-line message.
struct EventCommandOutcome {
    int status = 0;
    QString message;
};

/// Reads the files, fits or evaluates, and writes the JSON file:
/// `{"chi2", "points", "parameters", "uncertainties", "fluxes": [{"file", "source", "blend"}],
/// "seconds"}`, times in full HJD, an uncertainty that could not be found as null; a binary
/// fitted from the data alone adds "planet_found", "point_lens_chi2", "delta_chi2" and
/// "anomaly": {"time", "duration"} (the last two null when no anomaly was found).
EventCommandOutcome RunEventCommand(const EventCommandOptions& options);
