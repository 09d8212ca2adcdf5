// SPDX-License-Identifier: GPL-3.0-or-later
#include "historychain.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace HistoryLine {

// Takes apart and verifies a calibration history in which each line carries the hash of the one
// before it, its own hash and, when written with a key, an HMAC. verifyChain walks the bytes line
// by line, lets splitLine cut out the fields, recomputes the hashes and stops at the first line
// that does not fit. The ChainCheck it fills describes the records up to that point, and
// chainReport turns it into sentences. Hashes are compared as text, so they must be lowercase hex
// throughout.
QByteArray sha256Hex(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Accepts exactly HashHexSize lowercase digits. Uppercase is refused, since toHex writes lowercase
// and a hash in another case would not match as text.
bool isHex(QByteArrayView hex)
{
    if (hex.size() != HashHexSize)
        return false;
    for (char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Covers the same bytes as bodyHash: the record with its closing brace put back where the hash
// fields were appended. HMAC wants them in one piece, hence the copy.
QByteArray hmacHex(QByteArrayView key, QByteArrayView bodyWithoutBrace)
{
    QByteArray covered;
    covered.reserve(bodyWithoutBrace.size() + 1);
    covered.append(bodyWithoutBrace).append('}');
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // On failure the result is empty, which sameHex tells from a stored HMAC by its size, so
    // verifyChain reports the record as broken.
    if (!HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char *>(covered.constData()),
              static_cast<size_t>(covered.size()), mac, &size))
        return {};
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(mac), size).toHex();
    // A plain memset on a buffer about to go out of scope may be optimised away; this call is not.
    OPENSSL_cleanse(mac, sizeof mac);
    return hex;
}

// Finds the fields by their fixed sizes, counted from both ends of the line, without parsing JSON.
// The parts are views into line and must not outlive its bytes.
std::optional<LineParts> splitLine(QByteArrayView line)
{
    // The length is tested first because sliced must stay within the line. The later tests rely on
    // this.
    if (line.size() < PrefixSize + SuffixSize || !line.startsWith(PrevOpen) ||
        line.sliced(PrevOpen.size() + HashHexSize, PrevClose.size()) != PrevClose ||
        !line.endsWith(HashClose))
        return std::nullopt;
    LineParts p;
    p.previous = line.sliced(PrevOpen.size(), HashHexSize);
    qsizetype hashEnd = line.size() - HashClose.size();
    // The HMAC is optional and stands last, so it is looked for at the end. The longer minimum
    // length is checked before slicing that far back.
    const bool keyed =
        line.size() >= PrefixSize + SignedSuffixSize &&
        line.sliced(hashEnd - HashHexSize - HmacOpen.size(), HmacOpen.size()) == HmacOpen;
    if (keyed) {
        p.hmac = line.sliced(hashEnd - HashHexSize, HashHexSize);
        // Steps back over the HMAC, so the hash is found the same way with or without one.
        hashEnd -= HashHexSize + HmacOpen.size();
    }
    if (line.sliced(hashEnd - HashHexSize - HashOpen.size(), HashOpen.size()) != HashOpen)
        return std::nullopt;
    p.hash = line.sliced(hashEnd - HashHexSize, HashHexSize);
    // The body starts at the beginning of the line and so includes the previous hash. That ties
    // each record's own hash to everything before it.
    p.bodyWithoutBrace = line.first(hashEnd - HashHexSize - HashOpen.size());
    if (!isHex(p.previous) || !isHex(p.hash) || (keyed && !isHex(p.hmac)))
        return std::nullopt;
    return p;
}

} // namespace HistoryLine

using namespace HistoryLine;

namespace {

QByteArray bodyHash(QByteArrayView bodyWithoutBrace)
{
    // Fed in two pieces to put the closing brace back without copying the body.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(bodyWithoutBrace);
    h.addData(QByteArrayView("}"));
    return h.result().toHex();
}

} // namespace

QByteArray genesisHash()
{
    // Stands in the first record where others carry the hash of their predecessor. It has the form
    // isHex asks for, so splitLine needs no special case.
    return QByteArray(HashHexSize, '0');
}

namespace {

bool sameHex(QByteArrayView a, QByteArrayView b)
{
    // The sizes must agree first, as the comparison reads a.size() bytes from both. CRYPTO_memcmp
    // takes the same time wherever the first difference lies.
    return a.size() == b.size() &&
           CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

} // namespace

// Checks each line for its form, its own hash, its HMAC and last its link to the line before. The
// counts, lastHash and intactBytes move on only after a line has passed all of them. If the second
// of three lines was changed, brokenRecord is 2, records is 1 and intactBytes ends after the first
// line.
ChainCheck verifyChain(const QByteArray &bytes, const ChainWitness &witness)
{
    ChainCheck c;
    c.lastHash = genesisHash();
    // The hashes in the file are lowercase, so one typed in capitals is still found.
    c.against = witness.against.toLower();
    c.keyChecked = !witness.key.isEmpty();
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) {
            // Every record is written with its line end in one piece; a last
            // line without one was cut off as it was written.
            c.state = ChainCheck::State::Torn;
            c.reason = QStringLiteral("the last line (%1 bytes) has no line end: it was cut off "
                                      "while it was written")
                           .arg(bytes.size() - at);
            return c;
        }
        const QByteArrayView line(bytes.constData() + at, end - at);
        const int number = c.records + 1;
        const std::optional<LineParts> parts = splitLine(line);
        const auto broken = [&](const QString &why) {
            c.state = ChainCheck::State::Broken;
            c.brokenRecord = number;
            c.reason = why;
            return c;
        };
        if (!parts)
            return broken(QStringLiteral("it is not a record as the program writes them"));
        if (bodyHash(parts->bodyWithoutBrace) != parts->hash)
            return broken(QStringLiteral("its contents do not match its hash: it was changed"));
        // The plain hash can be recomputed by anyone who edits a line, while the HMAC needs the
        // key. Records from before the key came into use may lack one, but none may after the
        // first that has it: with record 4 the first signed, an unsigned record 5 breaks the
        // chain.
        if (!witness.key.isEmpty()) {
            if (!parts->hmac.isEmpty() &&
                !sameHex(hmacHex(witness.key, parts->bodyWithoutBrace), parts->hmac))
                return broken(QStringLiteral("its HMAC does not match the key: it was changed "
                                             "and its hashes made anew, or written with "
                                             "another key"));
            if (parts->hmac.isEmpty() && c.signedRecords > 0)
                return broken(QStringLiteral("it carries no HMAC though record %1 before it "
                                             "does: the HMACs were taken off")
                                  .arg(c.firstSigned));
        }
        // Each line may be sound in itself and still be out of place. For the first record
        // lastHash is still the genesis hash, so a mismatch there means the beginning is gone.
        if (parts->previous != c.lastHash)
            return broken(number == 1 ? QStringLiteral("it is not the first record: records "
                                                       "before it were removed")
                                      : QStringLiteral("it does not follow record %1: a record "
                                                       "was removed or records were reordered")
                                            .arg(number - 1));
        // Copied, because the part is only a view into the file's bytes.
        c.lastHash = parts->hash.toByteArray();
        ++c.records;
        // Signed records are all counted, but the condition holds only for the first. records has
        // already been raised, so firstSigned counts from 1.
        if (!parts->hmac.isEmpty() && c.signedRecords++ == 0)
            c.firstSigned = c.records;
        if (!c.against.isEmpty() && c.againstRecord == 0 && parts->hash == c.against)
            c.againstRecord = c.records;
        // Skips the line end as well, so intactBytes is a length that holds whole lines only.
        at = end + 1;
        c.intactBytes = at;
    }
    return c;
}

namespace {

// "1 record", "2 records".
QString records(int n)
{
    return n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n);
}

// What the HMACs and the hash asked for add to the report, after its first
// sentence.
QString witnessReport(const ChainCheck &check)
{
    QString text;
    // With records 4 to 6 signed this is 3; with none signed it is all of them.
    const int unsignedBefore = check.signedRecords > 0 ? check.firstSigned - 1 : check.records;
    // Naming a range from the first signed record to the last is sound only because verifyChain,
    // given a key, lets no unsigned record follow a signed one.
    if (check.keyChecked) {
        if (check.signedRecords == 0)
            text += QStringLiteral(" No record carries an HMAC: the key proves nothing of them.");
        else
            text += (check.firstSigned == check.records
                         ? QStringLiteral(" Record %1 carries an HMAC that matches the key")
                               .arg(check.records)
                         : QStringLiteral(" Records %1 to %2 carry an HMAC that matches the key")
                               .arg(check.firstSigned)
                               .arg(check.records)) +
                    (unsignedBefore > 0
                         ? QStringLiteral("; the %1 before %2 written without a key.")
                               .arg(records(unsignedBefore), unsignedBefore == 1
                                                                 ? QStringLiteral("was")
                                                                 : QStringLiteral("were"))
                         : QStringLiteral("."));
    } else if (check.signedRecords > 0) {
        // Without a key that rule is not enforced and signed records may have gaps between them,
        // so only their number is told.
        text += QStringLiteral(" %1 %2 an HMAC, not checked: no key was given.")
                    .arg(records(check.signedRecords), check.signedRecords == 1
                                                           ? QStringLiteral("carries")
                                                           : QStringLiteral("carry"));
    }
    if (!check.against.isEmpty()) {
        // Record numbers start at 1, so 0 means the hash was not found. With the match at record 5
        // of 8, three records came after it.
        if (check.againstRecord > 0)
            text += QStringLiteral(" Record %1 has the hash %2; %3 came after it.")
                        .arg(check.againstRecord)
                        .arg(QString::fromLatin1(check.against),
                             records(check.records - check.againstRecord));
        else
            text += QStringLiteral(" No record%1 has the hash %2: this is not the history that "
                                   "hash was taken from, or it was written anew since.")
                        .arg(check.state == ChainCheck::State::Broken
                                 ? QStringLiteral(" before the break")
                                 : QString())
                        .arg(QString::fromLatin1(check.against));
    }
    return text;
}

} // namespace

// The reasons from verifyChain start in lower case and have no full stop, because they are set
// into the middle of these sentences.
QString chainReport(const ChainCheck &check, const QString &fileName)
{
    switch (check.state) {
    case ChainCheck::State::Intact:
        // missing and empty are not set by verifyChain; they must be filled in by whoever reads
        // the file. They are asked first, as the chain of a file without records would otherwise
        // be called intact.
        if (check.missing)
            return QStringLiteral("No calibration history at %1.").arg(fileName);
        if (check.empty)
            return QStringLiteral("%1: the file is empty: no calibration history (it was "
                                  "emptied, or made by something else than a save).")
                .arg(fileName);
        return QStringLiteral("%1: %2, the chain intact.").arg(fileName, records(check.records)) +
               witnessReport(check);
    case ChainCheck::State::Torn:
        return QStringLiteral("%1: %2, the chain intact; %3 (the program was killed or "
                              "the power failed during a save). Not a change to the history: "
                              "the next save removes the torn line.")
                   .arg(fileName, records(check.records), check.reason) +
               witnessReport(check);
    case ChainCheck::State::Broken:
        return QStringLiteral("%1: record %2 is not as it was written: %3. The %4 before it "
                              "chain intact.")
                   .arg(fileName)
                   .arg(check.brokenRecord)
                   .arg(check.reason, records(check.records)) +
               witnessReport(check);
    // Leaves the switch for the sentence below it. With no default label, a compiler can warn when
    // a new state is not handled.
    case ChainCheck::State::Unreadable:
        break;
    }
    return QStringLiteral("%1 cannot be read: %2.").arg(fileName, check.reason);
}
