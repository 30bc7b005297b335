#pragma once

#include <QString>
#include <QStringList>

#include "command_line.h"
#include "lens/core/run_state.h"

/// How a command without a window ended: its exit status and, on failure, a one-line message.
struct HeadlessOutcome {
    int status = 0;
    QString message;
    QStringList warnings;  ///< lines to print whatever the status: a picture that shows nothing
};

/// The state of a run that has just started, as Go sets it up, with the pictures of `options`
/// loaded: the body at the offset of a run start, or at the scroll position `options.scroll`.
/// Throws bitmap::LoadError when a picture fails to load. Each picture of which no pixel can be
/// drawn adds a line to `warnings`, when given.
lens::RunState HeadlessRunStart(const CommandLineOptions& options,
                                QStringList* warnings = nullptr);

/// Runs the --light-curve, --export-frames, --caustics or --magnification-map command of
/// `options`. Needs no display and no window; an application object is needed for picture
/// formats read through Qt's plugins, and a GUI one for the text of a map's legend.
HeadlessOutcome RunHeadless(const CommandLineOptions& options);
