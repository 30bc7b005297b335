#pragma once

#include <QString>

#include <exception>

/// The application title: the program file's name without its folder and without everything
/// from its first "." on, its first character as stored and the rest in lower case.
QString ApplicationTitle(const QString& programPath);

/// The error box's text for an error message: a full stop is appended unless the message is
/// empty or already ends in a character at or below "." (a full stop, a bracket, a quote, ...).
QString ErrorBoxText(const QString& message);

/// Shows `message` in the application-modal error box (stop icon, one OK button), captioned with
/// the application title, and returns when the user has dismissed it.
void ShowErrorBox(const QString& message);

/// Shows an exception that escaped a handler in the error box.
void ShowEscapedException(std::exception_ptr error) noexcept;

/// Runs `handler`; an exception escaping it is shown in the error box and goes no further, so the
/// program carries on. Start-up, the designed menu and scroll-bar handlers and every control
/// beyond them (steering, the views, saving the frame, dragging and dropping) run through here.
template <typename Handler>
void RunGuarded(Handler&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        ShowEscapedException(std::current_exception());
    }
}
