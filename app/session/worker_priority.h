#pragma once

/// Makes the calling thread give way to the event loop's: a worker that shares the cores with
/// the frame loop must not make a frame wait. Threads the caller starts afterwards (the ray
/// trace's and the map's helpers) inherit its priority. Where the system offers no such setting
/// it does nothing.
void LowerWorkerPriority();
