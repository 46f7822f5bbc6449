#include "net/downloader.h"

#include <process.h>

#include <algorithm>
#include <cstring>

#include "base/file_util.h"
#include "base/text.h"
#include "gc_settings.h"
#include "net/download_plan.h"
#include "net/http_agent.h"
#include "net/http_parse.h"
#include "net/url.h"

namespace {

constexpr int kReadBufferSize = 16384;
constexpr int kAttemptsPerWorker = 3;
// Rounds of a run that may find the file changed on the server before it gives up.
constexpr int kMaxVersionRounds = 3;
// Bytes per second below which a unit request counts as held up by its server.
constexpr int64_t kSlowestUnitRate = 2048;
// A server that drips: an attempt that delivers fewer than kStallMinBytesPerSecond on
// average over any kStallWindowMs is a stalled attempt and is dropped, and a run gives up
// (error 4, event 2) after kMaxStalledAttempts of them. One byte every two seconds thus
// ends a five-unit run after about two windows (40 s) instead of holding it for days.
constexpr DWORD kStallWindowMs = 20000;
constexpr int64_t kStallMinBytesPerSecond = 512;
constexpr int kMaxStalledAttempts = 8;

std::string Utf8(const std::wstring& text) {
  TextPool pool;
  return ToNarrow(text.c_str(), pool, kCodePageUtf8);
}

bool PathExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool CHDownloader::RateWindow::Stalled(int64_t got) {
  bytes += got;
  const DWORD now = ::GetTickCount();
  const DWORD elapsed = now - start;
  if (elapsed < kStallWindowMs) return false;
  if (bytes * 1000 < kStallMinBytesPerSecond * static_cast<int64_t>(elapsed)) return true;
  start = now;
  bytes = 0;
  return false;
}

CHDownloader::CHDownloader()
    : workers_done_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      unit_count_(gc::kDownloadUnitCount) {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  granularity_ = static_cast<int>(info.dwAllocationGranularity);
}

CHDownloader::~CHDownloader() {
  if (runner_.IsRunning()) StopRun();
  runner_.Join();
  ReleaseUnits();
  SetProbeAgent({});
}

void CHDownloader::StartDownload() {
  if (runner_.IsRunning()) return;
  {
    gc::AutoLock hold(worker_lock_);
    if (!workers_.empty()) return;
  }
  // Cleared here rather than on the runner, so a stop requested right after the
  // start cannot be wiped out by the starting run.
  stop_ = false;
  error_code_ = 0;
  runner_.Start(&CHDownloader::RunnerRoutine, this);
}

void CHDownloader::WaitDownload() { runner_.Join(); }

int CHDownloader::RunnerRoutine(CHThread*, void* self) {
  static_cast<CHDownloader*>(self)->RunDownload();
  return 0;
}

int64_t CHDownloader::BytesDone() const {
  // Units are replaced under this lock (collapse, new rounds) while callers read.
  gc::AutoLock hold(const_cast<CHLock&>(unit_lock_));
  int64_t done = 0;
  for (const auto& u : units_) done += u->cursor;
  return done;
}

std::vector<CHDownloader::UnitProgress> CHDownloader::Units() const {
  gc::AutoLock hold(const_cast<CHLock&>(unit_lock_));
  std::vector<UnitProgress> out;
  for (const auto& u : units_) out.push_back({u->begin, u->end, u->cursor.load()});
  return out;
}

bool CHDownloader::IsComplete() const {
  if (units_.empty()) return false;
  for (const auto& u : units_)
    if (u->begin + u->cursor < u->end) return false;
  return true;
}

void CHDownloader::Report(int event) {
  if (status_callback) status_callback(event, this, status_user);
}

void CHDownloader::SetProbeAgent(gc::ScopedLite<IHttpAgent> agent) {
  gc::AutoLock hold(unit_lock_);
  probe_agent_ = std::move(agent);
}

void CHDownloader::ReleaseUnits() {
  gc::AutoLock hold(unit_lock_);
  units_.clear();
}

const std::string& CHDownloader::RangeValidator() const {
  // If-Range takes only a strong ETag.
  if (!etag_.empty() && etag_.compare(0, 2, "W/") != 0) return etag_;
  return last_modified_;
}

bool CHDownloader::SameVersion(IHttpAgent* agent) const {
  if (!etag_.empty()) return agent->GetHeader("etag") == etag_;
  return agent->GetHeader("last-modified") == last_modified_;
}

void CHDownloader::RewindUnits() {
  gc::AutoLock hold(unit_lock_);
  for (auto& u : units_) u->cursor = 0;
}

void CHDownloader::StopRun() {
  stop_ = true;
  CloseAgents();
}

void CHDownloader::CloseAgents() {
  gc::AutoLock hold(unit_lock_);
  if (probe_agent_) probe_agent_.get()->Close();
  for (auto& u : units_)
    if (u->agent) u->agent.get()->Close();
}

void CHDownloader::RunDownload() {
  passes_ = 0;
  for (int round = 1; RunRound(round > 1); ++round) {
    if (round >= kMaxVersionRounds) {
      // The file keeps changing under the download.
      SaveState();
      error_code_ = kDownloadGaveUp;
      Report(kDownloadEnded);
      return;
    }
  }
}

bool CHDownloader::RunRound(bool after_change) {
  ignores_ranges_ = false;
  gave_up_ = false;
  stalled_attempts_ = 0;
  file_changed_ = false;
  restart_ = false;
  if (PathExists(target_path)) {
    error_code_ = kDownloadOk;
    Report(kDownloadFinished);
    return false;
  }
  // Complete units of an earlier run whose final move failed: the file is finished only
  // once it is at the target.
  if (IsComplete()) {
    const bool moved = ::MoveFileW((target_path + L".itd").c_str(), target_path.c_str()) != FALSE;
    if (moved) ::DeleteFileW((target_path + L".itd.cfg").c_str());
    error_code_ = moved ? kDownloadOk : kDownloadFileFailed;
    Report(moved ? kDownloadFinished : kDownloadEnded);
    return false;
  }
  if (!after_change && status_callback &&
      status_callback(kDownloadAboutToProbe, this, status_user) == 0) {
    error_code_ = kDownloadGaveUp;
    Report(kDownloadEnded);
    return false;
  }
  if (!ProbeUrl(url, referrer_url, 0)) {
    error_code_ = stop_ ? kDownloadOk : kDownloadProbeFailed;
    if (stop_ && !units_.empty()) SaveState();
    Report(kDownloadEnded);
    return false;
  }
  const int opened = OpenDataFile();
  if (opened != kDownloadOk) {
    error_code_ = opened;
    Report(kDownloadEnded);
    return false;
  }
  RunPasses();
  mapping_.reset();
  data_file_.reset();
  return FinishRound();
}

int CHDownloader::OpenDataFile() {
  const std::wstring data_path = target_path + L".itd";
  HANDLE opened = ::CreateFileW(data_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool created = ::GetLastError() != ERROR_ALREADY_EXISTS;
  data_file_.reset(opened);
  if (!data_file_) return kDownloadFileFailed;
  // A data file left by a longer download would keep its surplus tail through the
  // move to the target: cut it to the probed size first (the mapping only grows files).
  LARGE_INTEGER size;
  size.QuadPart = file_size_;
  LARGE_INTEGER current;
  current.QuadPart = 0;
  const bool sized = ::GetFileSizeEx(data_file_.get(), &current) != FALSE;
  // The cursors describe bytes of a data file that is always at full size once mapped:
  // a new, shorter or unreadable one no longer holds them, so every unit starts over.
  if (created || !sized || current.QuadPart < file_size_) RewindUnits();
  if (sized && current.QuadPart > file_size_) {
    if (!::SetFilePointerEx(data_file_.get(), size, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(data_file_.get())) {
      data_file_.reset();
      return kDownloadFileFailed;
    }
  }
  mapping_.reset(::CreateFileMappingW(data_file_.get(), nullptr, PAGE_READWRITE,
                                      static_cast<DWORD>(size.HighPart), size.LowPart, nullptr));
  if (!mapping_) {
    data_file_.reset();
    return kDownloadMappingFailed;
  }
  return kDownloadOk;
}

void CHDownloader::RunPasses() {
  int idle_passes = 0;
  while (!stop_ && !gave_up_ && !IsComplete()) {
    if (ignores_ranges_ && units_.size() > 1) CollapseToSingleUnit();
    const int64_t done_before_pass = BytesDone();
    ++passes_;
    ::ResetEvent(workers_done_.get());
    for (auto& u : units_) u->active = (u->begin + u->cursor < u->end) ? 1 : 0;
    for (auto& u : units_) {
      if (u->begin + u->cursor >= u->end) continue;
      unsigned id = 0;
      // Suspended until registered, so its removal can never come first.
      gc::ScopedKernelHandle thread(reinterpret_cast<HANDLE>(
          _beginthreadex(nullptr, 0, &CHDownloader::WorkerRoutine, this, CREATE_SUSPENDED, &id)));
      if (!thread) continue;
      {
        gc::AutoLock hold(worker_lock_);
        workers_[id] = id;
      }
      ::ResumeThread(thread.get());
    }

    int64_t last_done = BytesDone();
    DWORD last_tick = ::GetTickCount();
    size_t running = 0;
    do {
      // A second between progress reports, cut short when the last worker leaves: the
      // end of a pass should not wait for the next report.
      ::WaitForSingleObject(workers_done_.get(), 1000);
      int64_t now_done = BytesDone();
      DWORD now_tick = ::GetTickCount();
      DWORD elapsed = now_tick - last_tick;
      if (elapsed) speed_ = static_cast<int64_t>(double(now_done - last_done) / elapsed * 1000.0);
      last_done = now_done;
      last_tick = now_tick;
      Report(kDownloadProgress);
      gc::AutoLock hold(worker_lock_);
      running = workers_.size();
    } while (running != 0);

    if (file_changed_ || gave_up_) break;
    if (!restart_) break;
    restart_ = false;
    // A server that keeps refusing would ask for passes for ever.
    if (BytesDone() == done_before_pass) {
      if (++idle_passes >= gc::kMaxIdlePasses) break;
    } else {
      idle_passes = 0;
    }
  }
}

bool CHDownloader::FinishRound() {
  if (file_changed_ && !stop_) {
    // What was written belongs to the old version: new units, all from their beginnings.
    ReleaseUnits();
    return true;
  }
  if (IsComplete()) {
    if (!::MoveFileW((target_path + L".itd").c_str(), target_path.c_str())) {
      // Never report a finished file that is not at the target.
      SaveState();
      error_code_ = kDownloadFileFailed;
      Report(kDownloadEnded);
      return false;
    }
    ::DeleteFileW((target_path + L".itd.cfg").c_str());
    error_code_ = kDownloadOk;
    Report(kDownloadFinished);
    return false;
  }
  SaveState();
  error_code_ = stop_ ? kDownloadOk : kDownloadGaveUp;
  Report(kDownloadEnded);
  return false;
}

CHDownloader::Target CHDownloader::PrepareRequest(const std::wstring& request_url) {
  Target t;
  gc::UrlParts parts;
  SplitUrl(request_url, &parts);  // a failed split leaves an empty host: the request fails
  t.host = parts.host;
  t.port = parts.port;
  t.path = parts.path + parts.extra;
  t.connect_host = t.host;
  // Each request gets its own copy: workers run the hook at the same time.
  t.headers = extra_headers;
  if (request_hook) request_hook(t.host, t.path, t.headers, this, hook_user, t.connect_host);
  return t;
}

bool CHDownloader::ProbeUrl(const std::wstring& probe_url, const std::wstring& referrer,
                            int hops) {
  if (hops > gc::kMaxProbeRedirects || stop_) return false;
  Target t = PrepareRequest(probe_url);
  gc::ScopedLite<CHttpAgent> made = gc::MakeLite<CHttpAgent>();
  // Held by probe_agent_ from here on, so that a stop can close it.
  CHttpAgent* probe = made.get();
  IHttpAgent* agent = probe;
  SetProbeAgent(gc::ScopedLite<IHttpAgent>(made.release()));
  if (stop_) return false;  // read after the lock: a stop closing agents is already visible

  if (!agent->OpenRequest(t.connect_host.c_str(), t.port, L"HEAD", t.path.c_str(), L"HTTP/1.1"))
    return false;
  agent->AddHeader(L"Host", t.host.c_str());
  agent->AddHeader(L"Accept", L"*/*");
  agent->AddHeader(L"Connection", L"close");
  for (const auto& h : t.headers) agent->AddHeader(h.first.c_str(), h.second.c_str());
  if (!agent->SendRequest()) return false;

  const int status = agent->GetStatusCode();
  if (status >= 300 && status <= 399) {
    std::wstring next = gc::ResolveLocation(probe_url, agent->GetHeader(L"location"));
    agent->Close();
    if (next.empty()) return false;
    return ProbeUrl(next, probe_url, hops + 1);
  }
  const int64_t length = agent->GetContentLength();
  const std::string last_modified = agent->GetHeader("last-modified");
  const std::string etag = agent->GetHeader("etag");
  const bool accepts = agent->GetHeader("accept-ranges") == "bytes";
  agent->Close();
  if (status != 200 || length <= 0) return false;

  // A file that changed on the server must not be pieced together from two versions:
  // a different ETag or Last-Modified also starts over.
  if (length != file_size_ || accepts != accepts_ranges_ || last_modified != last_modified_ ||
      etag != etag_) {
    ReleaseUnits();
    last_modified_ = last_modified;
    etag_ = etag;
  }
  accepts_ranges_ = accepts;
  file_size_ = length;
  real_url = probe_url;
  real_referrer_url = referrer;
  proxy_choice_ = probe->GetProxyChoice();
  if (units_.empty()) {
    std::vector<gc::UnitRange> ranges = gc::CutFile(file_size_, granularity_, unit_count_);
    gc::AutoLock hold(unit_lock_);
    for (const gc::UnitRange& r : ranges) {
      auto unit = std::make_unique<DownloadUnit>();
      unit->active = 1;
      unit->begin = r.begin;
      unit->end = r.end;
      units_.push_back(std::move(unit));
    }
    SaveState();
  }
  return true;
}

void CHDownloader::CollapseToSingleUnit() {
  std::vector<gc::UnitRange> ranges;
  for (const auto& u : units_) ranges.push_back({u->begin, u->end, u->cursor.load()});
  gc::UnitRange merged = gc::MergeToSingleUnit(ranges, file_size_);
  ReleaseUnits();
  auto unit = std::make_unique<DownloadUnit>();
  unit->active = 1;
  unit->begin = merged.begin;
  unit->end = merged.end;
  unit->cursor = merged.cursor;
  gc::AutoLock hold(unit_lock_);
  units_.push_back(std::move(unit));
}

unsigned __stdcall CHDownloader::WorkerRoutine(void* self) {
  static_cast<CHDownloader*>(self)->RunWorker();
  return 0;
}

void CHDownloader::RunWorker() {
  // No pause before claiming: the runner registers every worker before it resumes it.
  DownloadUnit* claimed = nullptr;
  {
    gc::AutoLock hold(unit_lock_);
    for (auto& u : units_) {
      if (u->active) {
        u->active = 0;
        claimed = u.get();
        break;
      }
    }
  }
  if (claimed) {
    for (int attempt = 0; attempt < kAttemptsPerWorker && !stop_ && !gave_up_; ++attempt) {
      const UnitOutcome outcome = FetchUnit(claimed);
      if (outcome == UnitOutcome::kStalled) {
        if (++stalled_attempts_ >= kMaxStalledAttempts) {
          // The run gives up: every other transfer ends now rather than at its own window.
          gave_up_ = true;
          CloseAgents();
          break;
        }
        continue;  // again, from the cursor
      }
      if (outcome == UnitOutcome::kBrokeOff) continue;  // again, from the cursor
      // A finished or refused unit asks for another pass: the runner ends the passes
      // once the file is complete, and a refused unit gets a new worker.
      if (outcome != UnitOutcome::kStopped) restart_ = true;
      break;
    }
  }
  // The last touch of this object: the runner may end and the owner free it after this.
  gc::AutoLock hold(worker_lock_);
  workers_.erase(::GetCurrentThreadId());
  if (workers_.empty()) ::SetEvent(workers_done_.get());
}

CHDownloader::UnitOutcome CHDownloader::FetchUnit(DownloadUnit* unit) {
  const UnitOutcome outcome = RequestUnit(unit);
  // Whatever the outcome, the connection goes now, not at the next attempt or the end.
  gc::AutoLock hold(unit_lock_);
  if (unit->agent) unit->agent.get()->Close();
  return outcome;
}

CHDownloader::UnitOutcome CHDownloader::RequestUnit(DownloadUnit* unit) {
  Target t = PrepareRequest(real_url);
  gc::ScopedLite<CHttpAgent> unit_agent = gc::MakeLite<CHttpAgent>();
  unit_agent.get()->SetProxyChoice(proxy_choice_);
  // A unit may rightly take hours on a slow line; its deadline only stops a server that
  // drips bytes, and the next attempt goes on from the cursor.
  const int64_t left = unit->end - (unit->begin + unit->cursor);
  unit_agent.get()->SetDeadline(static_cast<int>(std::min<int64_t>(
      gc_settings::kRequestDeadlineSeconds + std::max<int64_t>(left, 0) / kSlowestUnitRate,
      0x7FFFFFFF / 1000)));
  // Held by the unit from here on, so that a stop can close it.
  IHttpAgent* agent = unit_agent.get();
  {
    gc::AutoLock hold(unit_lock_);
    unit->agent.reset(unit_agent.release());
  }
  const int64_t next = unit->begin + unit->cursor;
  if (next >= unit->end) return UnitOutcome::kDone;
  if (!agent->OpenRequest(t.connect_host.c_str(), t.port, L"GET", t.path.c_str(), L"HTTP/1.1"))
    return UnitOutcome::kRefused;
  agent->AddHeader(L"Host", t.host.c_str());
  agent->AddHeader(L"Accept", L"*/*");
  agent->AddHeader(L"Connection", L"keep-alive");
  agent->AddHeaderFormat("Range", "bytes=%lld-%lld", static_cast<long long>(next),
                         static_cast<long long>(unit->end - 1));
  // The range is only good for the probed version; a changed file comes back whole (200).
  const std::string& validator = RangeValidator();
  if (!validator.empty()) agent->AddHeader("If-Range", validator.c_str());
  if (gc::SendsReferrer(real_referrer_url, gc_settings::kReferrerExemptSuffix))
    agent->AddHeader(L"Referer", real_referrer_url.c_str());
  for (const auto& h : t.headers) agent->AddHeader(h.first.c_str(), h.second.c_str());
  if (stop_) return UnitOutcome::kStopped;
  if (!agent->SendRequest()) return stop_ ? UnitOutcome::kStopped : UnitOutcome::kRefused;

  gc::RangeRequest request;
  request.next = next;
  request.end = unit->end;
  request.file_size = file_size_;
  request.single_unit = units_.size() == 1;
  gc::RangeReply reply;
  reply.status = agent->GetStatusCode();
  if (reply.status == 200 && !validator.empty() && !SameVersion(agent)) {
    file_changed_ = true;
    return UnitOutcome::kRefused;
  }
  reply.content_range = agent->GetHeader("content-range");
  reply.content_length = gc::ParseContentLength(agent->GetHeader("content-length")).value_or(-1);
  reply.chunked = gc::HasTransferCoding(agent->GetHeader("transfer-encoding"));
  int64_t skip = 0;
  RateWindow rate{::GetTickCount(), 0};
  switch (gc::JudgeRangeAnswer(request, reply, &skip)) {
    case gc::RangeAnswer::kIgnoresRanges:
      ignores_ranges_ = true;
      return UnitOutcome::kRefused;
    case gc::RangeAnswer::kRefuse:
      return UnitOutcome::kRefused;
    case gc::RangeAnswer::kSkipThenWrite:
      if (!SkipBody(agent, skip, &rate))
        return stop_ ? UnitOutcome::kStopped : rate.stalled ? UnitOutcome::kStalled : UnitOutcome::kBrokeOff;
      break;
    case gc::RangeAnswer::kWrite:
      break;
  }
  while (unit->begin + unit->cursor < unit->end) {
    if (stop_) return UnitOutcome::kStopped;
    if (!WriteUnitPiece(unit, &rate))
      return stop_ ? UnitOutcome::kStopped : rate.stalled ? UnitOutcome::kStalled : UnitOutcome::kBrokeOff;
  }
  return UnitOutcome::kDone;
}

bool CHDownloader::SkipBody(IHttpAgent* agent, int64_t count, RateWindow* rate) {
  char buffer[kReadBufferSize];
  while (count > 0) {
    int want = static_cast<int>(std::min<int64_t>(count, kReadBufferSize));
    int n = agent->Read(buffer, want);
    if (n <= 0) return false;
    count -= n;
    if (rate->Stalled(n)) {
      rate->stalled = true;
      return false;
    }
  }
  return true;
}

bool CHDownloader::WriteUnitPiece(DownloadUnit* unit, RateWindow* rate) {
  const int64_t position = unit->begin + unit->cursor;
  const int64_t size = std::min<int64_t>(granularity_, unit->end - position);
  if (size <= 0) return true;
  // Views must start at a multiple of the granularity.
  const int64_t view_offset = position - position % granularity_;
  const int64_t lead = position - view_offset;
  gc::ScopedView view(::MapViewOfFile(mapping_.get(), FILE_MAP_WRITE,
                                      static_cast<DWORD>(view_offset >> 32),
                                      static_cast<DWORD>(view_offset & 0xFFFFFFFF),
                                      static_cast<SIZE_T>(lead + size)));
  if (!view) return false;
  char* target = static_cast<char*>(view.get()) + lead;
  char buffer[kReadBufferSize];
  int64_t got = 0;
  while (got < size) {
    int want = static_cast<int>(std::min<int64_t>(size - got, kReadBufferSize));
    int n = unit->agent.get()->Read(buffer, want);
    if (n <= 0) break;
    std::memcpy(target + got, buffer, static_cast<size_t>(n));
    got += n;
    if (rate->Stalled(n)) {
      rate->stalled = true;
      break;
    }
  }
  view.reset();
  if (got < size) return false;  // the cursor stays; the next attempt writes these bytes again
  unit->cursor += size;
  return true;
}

void CHDownloader::SaveState() {
  gc::DownloadStateFields f;
  f.accept_ranges = accepts_ranges_;
  for (const auto& h : extra_headers) f.extra_headers[Utf8(h.first)] = Utf8(h.second);
  f.file_size = file_size_;
  f.last_modified = last_modified_;
  f.real_referrer_url = Utf8(real_referrer_url);
  f.real_url = Utf8(real_url);
  f.referrer_url = Utf8(referrer_url);
  f.url = Utf8(url);
  {
    gc::AutoLock hold(unit_lock_);
    for (const auto& u : units_) f.units.push_back({u->begin, u->end, u->cursor.load()});
  }
  WriteWholeFile(target_path + L".itd.cfg", gc::BuildStateText(f));
}
