#pragma once

#include <QString>

class QWidget;

/// "About pointlens".
QString AboutTitle();

/// Where the installed README is: the documentation folder beside the program's installed
/// folder, wherever the installation put both.
QString InstalledReadme();

/// The README to read: the installed one, or, when the program runs from a build tree where
/// nothing is installed, the source tree's; empty when neither is there.
QString ReadmeToRead();

/// The text of the about box: the version, what the program shows, and the README's address.
QString AboutText();

/// Shows the about box over `parent`, modal, until it is closed.
void ShowAboutBox(QWidget* parent);
