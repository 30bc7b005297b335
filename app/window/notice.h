#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

/// What the window says before the first run, and to a key that needs one.
inline QString ChooseGoText()
{
    return QStringLiteral("Choose Go to start");
}

/// A brief line of text in the top-left corner of the picture, on a dark translucent box, that
/// fades out by itself: the window saying what a key did when nothing else shows it. It is a
/// child widget over the picture, so it is painted on the window and never into the surface.
class Notice : public QWidget {
    Q_OBJECT

public:
    /// How long a short notice stays, fade included.
    static constexpr int ShortMilliseconds = 1500;
    /// How long a notice that takes a while to read stays.
    static constexpr int LongMilliseconds = 5000;

    explicit Notice(QWidget* picture);

    /// Shows `text` at once, in place of any notice still showing, for `milliseconds`.
    void Tell(const QString& text, int milliseconds = ShortMilliseconds);
    /// The text shown last.
    QString Text() const { return text_; }
    /// Shows `text` for as long as it stands, without fading: a notice told meanwhile takes its
    /// place for its while, then `text` comes back. An empty text ends it.
    void SetStandingText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FitToText();
    /// Shows `text` at full opacity until told otherwise.
    void ShowSteady(const QString& text);
    /// After a notice has faded: the standing text again, or nothing.
    void Finish();

    QString text_;
    QString standing_;
    qreal opacity_ = 1;
    QVariantAnimation fade_;
};
