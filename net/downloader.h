// Segmented, resumable HTTP download of one file.
//
// A run probes the URL with HEAD (following redirects), cuts the file into at most
// five units whose offsets are multiples of the allocation granularity, and fetches
// every unfinished unit on its own worker thread with a Range request, writing
// straight into a mapped data file (target + ".itd") that has its full size from the
// start. A state file (target + ".itd.cfg") records the URLs, the size and every
// unit's cursor until the file is complete and moved to the target.
//
// Threads: the caller sets the fields and calls StartDownload, WaitDownload and the
// destructor; the runner thread makes the status callbacks; workers call the
// request hook. Destroying an active downloader stops the run, waits for it and
// leaves the data and state files for a later run.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "base/thread.h"
#include "net/http_agent.h"

class CHDownloader;
class IHttpAgent;

// Events of a run, passed to the status callback.
enum DownloadEvent {
  kDownloadAboutToProbe = 1,  // the result 0 refuses the start
  kDownloadEnded = 2,         // ended without the finished file; see the error code
  kDownloadProgress = 3,      // once a second while workers run
  kDownloadFinished = 4,      // the finished file is at the target path
};

// Error codes of a run.
enum DownloadError {
  kDownloadOk = 0,           // finished, or stopped on request
  kDownloadProbeFailed = 1,  // no 200 answer with a positive Content-Length
  kDownloadFileFailed = 2,   // the data file could not be opened or created
  kDownloadMappingFailed = 3,
  kDownloadGaveUp = 4,       // refused by the callback, or units left unfinished
};

// Only the result of event 1 is used.
typedef int (*DownloadStatusCallback)(int event, CHDownloader* downloader, void* user);

// Called before every request with the URL's host name and path with query. It may
// change the extra headers and the connect host (the host the agent connects to;
// on entry the host name). The Host header always carries the host name.
typedef void (*DownloadRequestHook)(const std::wstring& host, const std::wstring& path,
                                    std::map<std::wstring, std::wstring>& extra_headers,
                                    CHDownloader* downloader, void* user,
                                    std::wstring& connect_host);

// One byte range of the file.
struct DownloadUnit {
  LONG active = 0;  // 1 while waiting to be claimed by a worker; changed under the unit lock
  int64_t begin = 0;
  int64_t end = 0;  // just after the last byte
  // Bytes written from begin. Only the claiming worker writes it; the runner reads it.
  std::atomic<int64_t> cursor{0};
  gc::ScopedLite<IHttpAgent> agent;  // replaced and closed under the unit lock
};

class CHDownloader {
 public:
  CHDownloader();
  // Stops an active run (its agents are closed, its workers awaited, the state file
  // saved), then releases everything.
  ~CHDownloader();
  CHDownloader(const CHDownloader&) = delete;
  CHDownloader& operator=(const CHDownloader&) = delete;

  // Starts a run on the runner thread unless one is active. Nothing happens otherwise.
  void StartDownload();
  // Blocks until the runner has ended.
  void WaitDownload();

  // Set up before a start.
  std::wstring url;
  std::wstring referrer_url;
  std::wstring real_url;
  std::wstring real_referrer_url;
  std::wstring target_path;
  std::map<std::wstring, std::wstring> extra_headers;
  DownloadStatusCallback status_callback = nullptr;
  void* status_user = nullptr;
  DownloadRequestHook request_hook = nullptr;
  void* hook_user = nullptr;

  // Progress, readable from the status callback or after a run.
  int64_t FileSize() const { return file_size_; }
  int64_t BytesDone() const;
  int64_t Speed() const { return speed_; }
  int ErrorCode() const { return error_code_; }
  // The units' ranges and cursors (a snapshot; cursors may be one piece behind).
  struct UnitProgress {
    int64_t begin, end, cursor;
  };
  std::vector<UnitProgress> Units() const;
  int granularity() const { return granularity_; }
  // Number of passes of workers the latest run started.
  int passes() const { return passes_; }

 private:
  static int RunnerRoutine(CHThread* thread, void* self);
  static unsigned __stdcall WorkerRoutine(void* self);

  // How one unit request ended.
  enum class UnitOutcome {
    kDone,      // every byte of the unit is written
    kRefused,   // no usable answer (connection, status, range, another version): a new pass
    kStopped,   // the run is being stopped
    kBrokeOff,  // the transfer broke off: the same worker tries again from the cursor
    kStalled,   // the server delivered too slowly: counted, then as kBrokeOff
  };
  // The delivery rate of one attempt over the latest window (see kStallWindowMs).
  struct RateWindow {
    DWORD start;
    int64_t bytes;
    bool stalled = false;
    // Adds `got` bytes; true when a whole window passed below the minimum rate.
    bool Stalled(int64_t got);
  };

  void RunDownload();
  // One probe, the passes of workers and the finish. True when a unit found the file
  // changed on the server: the caller starts a new round.
  bool RunRound(bool after_change);
  // Opens (or creates) the data file at its full size and maps it: kDownloadOk, or
  // the error code of the run.
  int OpenDataFile();
  // Passes of workers until the file is complete, the workers give up or a stop.
  void RunPasses();
  // Moves the finished file, or saves the state; reports the outcome. True when the
  // file changed on the server and a new round should start.
  bool FinishRound();
  // The probed version's validator for If-Range: a strong ETag, else Last-Modified.
  const std::string& RangeValidator() const;
  bool SameVersion(IHttpAgent* agent) const;
  bool ProbeUrl(const std::wstring& url, const std::wstring& referrer, int hops);
  UnitOutcome FetchUnit(DownloadUnit* unit);
  UnitOutcome RequestUnit(DownloadUnit* unit);
  bool WriteUnitPiece(DownloadUnit* unit, RateWindow* rate);
  bool SkipBody(IHttpAgent* agent, int64_t count, RateWindow* rate);
  void SaveState();

  void RunWorker();
  bool IsComplete() const;
  void ReleaseUnits();
  void RewindUnits();
  void CollapseToSingleUnit();
  void Report(int event);
  void SetProbeAgent(gc::ScopedLite<IHttpAgent> agent);
  // The request target of `url` after the hook: connect host, Host value, port, path.
  struct Target {
    std::wstring host, connect_host, path;
    unsigned short port = 0;
    std::map<std::wstring, std::wstring> headers;
  };
  Target PrepareRequest(const std::wstring& url);
  void StopRun();
  // Closes the probe's and every unit's connection, which ends any receive waiting.
  void CloseAgents();

  std::vector<std::unique_ptr<DownloadUnit>> units_;
  CHLock unit_lock_;
  CHThread runner_;
  CHLock worker_lock_;
  std::map<DWORD, DWORD> workers_;
  // Set by the worker that leaves the list empty; ends the runner's wait of a pass.
  gc::ScopedKernelHandle workers_done_;
  gc::ScopedFile data_file_;
  gc::ScopedKernelHandle mapping_;
  int64_t file_size_ = 0;
  std::string last_modified_;
  std::string etag_;
  // Set by a worker whose If-Range request came back whole with another validator.
  std::atomic<bool> file_changed_{false};
  int unit_count_;
  int granularity_;
  bool accepts_ranges_ = false;
  gc::ScopedLite<IHttpAgent> probe_agent_;
  // The proxy the probe used for the real URL; unit requests to that URL reuse it
  // rather than each running the automatic discovery again. Set before workers start.
  CHttpAgent::ProxyChoice proxy_choice_;
  std::atomic<int> error_code_{0};
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> speed_{0};
  std::atomic<bool> restart_{false};
  // Set by a worker that got a whole-file 200 for a range it could not use.
  std::atomic<bool> ignores_ranges_{false};
  // Stalled attempts of the current round, and whether they made the run give up.
  std::atomic<int> stalled_attempts_{0};
  std::atomic<bool> gave_up_{false};
  int passes_ = 0;
};
