/*
 * Marks menu captions with access letters, compared without regard to case. Captions are served in
 * list order, so an earlier one can take a letter that a later one then has to do without.
 */
#include "access_keys.h"

#include <QSet>

namespace {

/// Positions in `caption` in the order they are tried as its access letter.
QList<qsizetype> CandidatePositions(const QString& caption)
{
    QList<qsizetype> first;
    QList<qsizetype> wordStarts;
    QList<qsizetype> rest;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (!caption[i].isLetterOrNumber()) {
            continue;
        }
        const bool startsWord = i == 0 || caption[i - 1].isSpace();
        if (first.isEmpty()) {
            first.append(i);
        } else if (startsWord) {
            wordStarts.append(i);
        } else {
            rest.append(i);
        }
    }
    // "Save As" gives 0, 5, 1, 2, 3, 6.
    return first + wordStarts + rest;
}

}  // namespace

QStringList WithAccessKeys(const QStringList& captions)
{
    QSet<QChar> taken;
    QStringList result;
    for (const QString& caption : captions) {
        QString marked = caption;
        // A literal "&" must be doubled to show in a menu. With "R" taken, "R&D" becomes "R&&D",
        // and the mark for "D" goes in at 2 + 1 = 3, giving "R&&&D".
        marked.replace(u'&', QStringLiteral("&&"));
        for (const qsizetype at : CandidatePositions(caption)) {
            const QChar key = caption[at].toUpper();
            if (!taken.contains(key)) {
                taken.insert(key);
                // Every "&" before `at` was doubled above.
                marked.insert(at + caption.left(at).count(u'&'), u'&');
                break;
            }
        }
        result.append(marked);
    }
    return result;
}
