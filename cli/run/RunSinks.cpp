/*
 * Turns the output options into a list of sinks and passes each board's events on to all of them.
 * CheckFiles looks for unusable or clashing names without making a sink; MakeSinks then fills
 * m_vSinks, which StartSinks and the event calls walk in the order it was filled. The HTTP sink
 * and the notifier also look at other sinks, so the order of creation matters. Answers drawn from
 * several sinks are combined here, such as the fewest rows written.
 */
#include "RunSinks.h"

#include "OutputFiles.h"
#include "http/HttpSink.h"
#include "service/Notifier.h"
#include "sinks/hdf5/Hdf5Sink.h"
#include "sinks/publish/Publisher.h"
#include "sinks/text/TextSink.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace cli {

bool CRunSinks::CheckFiles(const std::vector<std::string>& vBoards, std::string& strError) const
{
    // Which -o (or --summary) each file's name belongs to.
    std::map<std::string, std::string> ownerOf;
    // The first owner of a key stays in the map. Several boards may share a file under one -o, as
    // they bring the same owner, but a second option that reaches the same file is refused with
    // both named.
    auto Claim = [&](const std::string& strKey, const std::string& strOwner) {
        auto [it, bNew] = ownerOf.emplace(strKey, strOwner);
        if (bNew || it->second == strOwner) return true;
        strError = it->second + " and " + strOwner + " are one file: give each its own name";
        return false;
    };
    for (const SOutput& o : m_Opt.vOutputs) {
        // An output without a pattern has no file name to check.
        if (o.strPattern.empty()) continue;
        const std::string strRotating = m_Opt.rot.Rotates() ? WithSequence(o.strPattern) : o.strPattern;
        for (const std::string& strBoard : vBoards) {
            const std::string strStream = ExpandOutputName(strRotating, strBoard);
            // With rotation only the first file of each stream is checked; later sequence numbers
            // are not looked at here.
            const std::string strName = ExpandSequence(strStream, FirstSequence(strStream));
            if (!CheckFile(strName, m_Opt.bOverwrite ? EFileUse::Overwrite : EFileUse::New, strError) ||
                (o.eFormat == EFormat::Hdf5 && m_Opt.bOverwrite && !CheckNotInUse(strName, strError)))
                return false;
            if (!Claim(SameFileKey(strName), "-o " + o.strPattern)) return false;
        }
    }
    // The summary is checked as an overwrite even without bOverwrite, and it claims its name like
    // an output, so it cannot share a file with one.
    if (!m_Opt.strSummary.empty() && (!CheckFile(m_Opt.strSummary, EFileUse::Overwrite, strError) ||
                                      !Claim(SameFileKey(m_Opt.strSummary), "--summary " + m_Opt.strSummary)))
        return false;
    // The files the broker's link reads: none may hold the tool in an open.
    if (m_Opt.optPublish) {
        const SPublishOptions& p = *m_Opt.optPublish;
        for (const auto& [pszOption, pstrFile] : {std::pair{"--mqtt-password-file", &p.strPasswordFile},
                                                  {"--mqtt-ca", &p.strCaFile},
                                                  {"--mqtt-cert", &p.strCertFile},
                                                  {"--mqtt-key", &p.strKeyFile}}) {
            // Options left empty are skipped. A failed check gets the option's name put before its
            // message, so the user can tell which of the four files is meant.
            if (pstrFile->empty() || CheckFile(*pstrFile, EFileUse::Read, strError)) continue;
            strError = std::string(pszOption) + ": " + strError;
            return false;
        }
    }
    return true;
}

bool CRunSinks::MakeSinks(const std::vector<std::string>& vBoards)
{
    for (const SOutput& o : m_Opt.vOutputs) {
        SSink& k = m_vSinks.emplace_back();
        k.bFile = m_bFiles = true;
        if (o.eFormat == EFormat::Hdf5)
            k.p = std::make_unique<CHdf5Sink>(o.strPattern, m_Opt.rot, vBoards, m_Layout.vColumns.size(),
                                              m_Opt.bOverwrite);
        else
            k.p = std::make_unique<CTextSink>(o.eFormat, o.strPattern, m_Opt.rot, vBoards, m_Layout.vColumns,
                                              m_Opt.bReconnect, m_Opt.bOverwrite);
    }
    if (m_Opt.optPublish)
        m_vSinks.emplace_back().p = std::make_unique<CPublisher>(*m_Opt.optPublish, vBoards, m_Layout.vColumns.size(),
                                                                 m_Layout.bPointsPerScan);
    // Has to be taken before the next sink is added, while the publisher is still the last in the
    // list. It is null when nothing is published.
    const IRowSink* pPublisher = m_Opt.optPublish ? m_vSinks.back().p.get() : nullptr;
    if (m_Opt.optHttp)
        m_vSinks.emplace_back().p =
            std::make_unique<CHttpSink>(*m_Opt.optHttp, vBoards, m_Layout.vColumns, pPublisher);
    if (CNotifier::Wanted())
        m_vSinks.emplace_back().p = std::make_unique<CNotifier>(vBoards.size(), [this] {
            // The list is read at each call, not when the notifier is made, so failures that come
            // later count, and the notifier itself is asked too. The captured this means that the
            // CRunSinks object must stay in place while the notifier can call back.
            return std::none_of(m_vSinks.begin(), m_vSinks.end(),
                                [](const SSink& k) { return k.bFailed || !k.p->KeepingUp(); });
        });
    return true;
}

bool CRunSinks::StartSinks(std::string& strError)
{
    // The first failure ends the loop with its message in strError: sinks before it have been
    // started, those after it have not.
    for (SSink& k : m_vSinks)
        if (!k.p->Start(strError)) return false;
    return true;
}

bool CRunSinks::WantsFirmware(bool bResumption) const
{
    // One sink that wants the firmware is enough, and the rest are then not asked.
    return std::any_of(m_vSinks.begin(), m_vSinks.end(),
                       [&](const SSink& k) { return k.p->WantsFirmware(bResumption); });
}

void CRunSinks::BoardBegun(std::size_t nBoard, const SBoardMeta& meta)
{
    for (SSink& k : m_vSinks) k.p->BoardBegun(nBoard, meta);
}

void CRunSinks::Row(std::size_t nBoard, const SRow& row)
{
    // The sinks take the row one after another within this call, while the voltages it points to
    // are still in place.
    for (SSink& k : m_vSinks) k.p->Row(nBoard, row);
}

void CRunSinks::BoardStopping(std::size_t nBoard)
{
    for (SSink& k : m_vSinks) k.p->BoardStopping(nBoard);
}

void CRunSinks::LinkLost(std::size_t nBoard)
{
    for (SSink& k : m_vSinks) k.p->LinkLost(nBoard);
}

void CRunSinks::LinkResumed(std::size_t nBoard, WallTime tLost, WallTime tResumed)
{
    for (SSink& k : m_vSinks) k.p->LinkResumed(nBoard, tLost, tResumed);
}

void CRunSinks::BoardResumed(std::size_t nBoard, const SBoardMeta& meta)
{
    for (SSink& k : m_vSinks) k.p->BoardResumed(nBoard, meta);
}

void CRunSinks::BoardEnded(std::size_t nBoard, const SLinkCounters& counters)
{
    for (SSink& k : m_vSinks) k.p->BoardEnded(nBoard, counters);
}

// A row counts as written only once every file sink has it: 500 rows in one and 480 in another
// give 480. Without file sinks the answer is 0 rather than the starting maximum.
uint64_t CRunSinks::RowsWritten(std::size_t nBoard) const
{
    uint64_t ullFewest = m_bFiles ? UINT64_MAX : 0;
    for (const SSink& k : m_vSinks)
        if (k.bFile) ullFewest = std::min(ullFewest, k.p->RowsWritten(nBoard));
    return ullFewest;
}

std::string CRunSinks::StatusNotes(std::size_t nBoard) const
{
    std::string s;
    // Notes are joined without a separator, so any spacing has to come from the notes themselves.
    for (const SSink& k : m_vSinks) s += k.p->StatusNote(nBoard);
    return s;
}

}  // namespace cli
