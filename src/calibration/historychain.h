// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The first record's previous hash.
QByteArray genesisHash();

// What a look at the chain found.
struct ChainCheck
{
    enum class State
    {
        Intact,     // every record as it was written (none too: see missing and empty)
        Torn,       // intact, but the last line was cut off as it was written
        Broken,     // a record edited, removed or put out of order
        Unreadable, // the file cannot be read
    };
    State state = State::Intact;
    int records = 0;        // whole records that chain
    int brokenRecord = 0;   // Broken: the first record (1-based line) that does not
    QString reason;         // Broken, Torn, Unreadable: in words
    qint64 intactBytes = 0; // where the chain's intact part ends
    QByteArray lastHash;    // the last intact record's hash (the genesis hash when none)
    bool missing = false;   // no file at all
    bool empty = false;     // a file of no bytes: no history either (emptied, or made by hand)

    // Of the intact records: how many carry an HMAC, and the first that does.
    int signedRecords = 0;
    int firstSigned = 0;
    bool keyChecked = false; // every HMAC among them matched the key given

    // The record that carries the hash asked for (1-based), 0 when none does.
    QByteArray against;
    int againstRecord = 0;

    // Intact (or only torn) and holding the hash asked for, when one was.
    bool holds() const
    {
        return (state == State::Intact || state == State::Torn) && !missing && !empty &&
               (against.isEmpty() || againstRecord > 0);
    }
};

// What a check is to prove beyond the chain itself.
struct ChainWitness
{
    // The station's HMAC key: every record's HMAC is checked with it, and a
    // record without one after one with one breaks the chain.
    QByteArray key;
    // A record's hash published or printed earlier, which the chain must hold.
    QByteArray against;
};

// Checks every record's hash and its link to the one before.
ChainCheck verifyChain(const QByteArray &bytes, const ChainWitness &witness = {});
// The report --verify-history prints.
QString chainReport(const ChainCheck &check, const QString &fileName);

// How a record's line carries the chain: the record's JSON is written into
// it and the store finds the chain's end by it.
namespace HistoryLine {

// A line is {"prev":"<64 hex>",...,"sha256":"<64 hex>"}: the previous
// record's hash first and the record's own last, so both are found without
// parsing, and the hash covers exactly the bytes before it (with the closing
// brace), never a form the JSON writer might one day spell differently.
// Written with a key, the line ends ..."sha256":"<64 hex>","hmac_sha256":"<64
// hex>"}: the HMAC covers the same bytes as the hash, and a line without one
// is exactly what it was before there were keys.
constexpr qsizetype HashHexSize = 64;
inline const QByteArray PrevOpen = QByteArrayLiteral("{\"prev\":\"");
inline const QByteArray PrevClose = QByteArrayLiteral("\",");
inline const QByteArray HashOpen = QByteArrayLiteral(",\"sha256\":\"");
inline const QByteArray HashClose = QByteArrayLiteral("\"}");
inline const qsizetype PrefixSize = PrevOpen.size() + HashHexSize + PrevClose.size();
inline const qsizetype SuffixSize = HashOpen.size() + HashHexSize + HashClose.size();
inline const QByteArray HmacOpen = QByteArrayLiteral("\",\"hmac_sha256\":\"");
inline const qsizetype SignedSuffixSize = SuffixSize + HmacOpen.size() + HashHexSize;

QByteArray sha256Hex(QByteArrayView bytes);
// HMAC-SHA-256 of the bytes a record's hash covers, in hex.
QByteArray hmacHex(QByteArrayView key, QByteArrayView bodyWithoutBrace);
bool isHex(QByteArrayView hex);

// The parts of a line, when it has the form of a record.
struct LineParts
{
    QByteArrayView previous;
    QByteArrayView hash;
    QByteArrayView hmac;             // empty: written without a key
    QByteArrayView bodyWithoutBrace; // up to the hash, the closing brace left off
};

std::optional<LineParts> splitLine(QByteArrayView line);

} // namespace HistoryLine
