#pragma once

#include <QString>

class QFileDialog;
class QWidget;

/// Asks for an existing file to open, in a file dialog wide enough for its columns.
/// An empty string when the user cancels.
QString AskFileToOpen(QWidget* parent, const QString& title, const QString& filter);

/// Asks for a file to save to, starting at `suggested`, in a file dialog wide enough for its
/// columns. An empty string when the user cancels.
QString AskFileToSave(QWidget* parent, const QString& title, const QString& suggested,
                      const QString& filter);

/// Opens `dialog` wide enough that the size, type and date of a file show whole: a size, type
/// and date column as wide as what they hold, the name taking the rest.
void WidenFileDialog(QFileDialog& dialog);
