#include "net/download_plan.h"

#include <cctype>
#include <cwctype>

namespace gc {

std::vector<UnitRange> CutFile(int64_t size, int64_t granularity, int count) {
  std::vector<UnitRange> units;
  if (size <= 0 || granularity <= 0 || count <= 0) return units;
  const int64_t whole = size / granularity;
  const int64_t per = whole / count;
  const int64_t spare = whole % count;
  const int64_t tail = size % granularity;
  if (per == 0) {
    units.push_back({0, size, 0});
    return units;
  }
  for (int i = 0; i < count; ++i)
    units.push_back({i * granularity * per, (i + 1) * granularity * per, 0});
  units.back().end += spare * granularity + tail;
  return units;
}

UnitRange MergeToSingleUnit(const std::vector<UnitRange>& units, int64_t size) {
  UnitRange merged{0, size, 0};
  int64_t done = 0;  // end of the gap-free written prefix
  for (const UnitRange& u : units) {
    if (u.begin != done) break;
    done = u.begin + u.cursor;
    if (done < u.end) break;
    done = u.end;
  }
  merged.cursor = done < size ? done : size;
  return merged;
}

namespace {

// Reads decimal digits at *p; false when there are none or the value would overflow.
bool ReadNumber(const char*& p, int64_t* value) {
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  int64_t v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    int digit = *p - '0';
    if (v > (INT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
    ++p;
  }
  *value = v;
  return true;
}

void SkipSpaces(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

}  // namespace

bool ParseContentRange(const std::string& value, ContentRange* range) {
  const char* p = value.c_str();
  SkipSpaces(p);
  static const char kUnit[] = "bytes";
  for (const char* u = kUnit; *u; ++u, ++p)
    if (std::tolower(static_cast<unsigned char>(*p)) != *u) return false;
  if (*p != ' ') return false;
  SkipSpaces(p);
  ContentRange r;
  if (!ReadNumber(p, &r.first) || *p++ != '-' || !ReadNumber(p, &r.last) || *p++ != '/')
    return false;
  if (*p == '*') {
    ++p;
    r.total = -1;
  } else if (!ReadNumber(p, &r.total)) {
    return false;
  }
  SkipSpaces(p);
  // The end of the text, not a NUL inside it.
  if (p != value.c_str() + value.size() || r.last < r.first) return false;
  if (r.total >= 0 && r.last >= r.total) return false;
  *range = r;
  return true;
}

RangeAnswer JudgeRangeAnswer(const RangeRequest& request, const RangeReply& reply, int64_t* skip) {
  *skip = 0;
  if (request.next < 0 || request.next >= request.end || request.end > request.file_size)
    return RangeAnswer::kRefuse;
  if (reply.chunked) return RangeAnswer::kRefuse;  // framing bytes would land in the file
  if (reply.status == 206) {
    ContentRange range;
    if (!ParseContentRange(reply.content_range, &range)) return RangeAnswer::kRefuse;
    if (range.first != request.next || range.last != request.end - 1) return RangeAnswer::kRefuse;
    if (range.total >= 0 && range.total != request.file_size) return RangeAnswer::kRefuse;
    if (reply.content_length >= 0 && reply.content_length != request.end - request.next)
      return RangeAnswer::kRefuse;
    return RangeAnswer::kWrite;
  }
  if (reply.status == 200) {
    // The whole entity from byte 0: only usable when it is the probed file.
    if (reply.content_length != request.file_size) return RangeAnswer::kRefuse;
    if (request.next == 0) return RangeAnswer::kWrite;
    if (!request.single_unit) return RangeAnswer::kIgnoresRanges;
    *skip = request.next;
    return RangeAnswer::kSkipThenWrite;
  }
  return RangeAnswer::kRefuse;
}

bool SendsReferrer(const std::wstring& referrer, const std::string& exempt_suffix) {
  if (referrer.empty()) return false;
  if (exempt_suffix.empty() || exempt_suffix.size() > referrer.size()) return true;
  auto lower = [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); };
  for (size_t i = 0; i + exempt_suffix.size() <= referrer.size(); ++i) {
    size_t k = 0;
    while (k < exempt_suffix.size() &&
           lower(referrer[i + k]) ==
               lower(static_cast<wchar_t>(static_cast<unsigned char>(exempt_suffix[k]))))
      ++k;
    if (k == exempt_suffix.size()) return false;
  }
  return true;
}

std::string BuildStateText(const DownloadStateFields& fields) {
  JValue root;
  root.Member("accept-ranges") = JValue(fields.accept_ranges ? 1 : 0);
  if (!fields.extra_headers.empty()) {
    JValue& headers = root.Member("extra-headers");
    for (const auto& h : fields.extra_headers) headers.Member(h.first.c_str()) = JValue(h.second);
  }
  root.Member("filesize") = JValue(static_cast<int64_t>(fields.file_size));
  root.Member("last-modified") = JValue(fields.last_modified);
  root.Member("real-refurl") = JValue(fields.real_referrer_url);
  root.Member("real-url") = JValue(fields.real_url);
  root.Member("refurl") = JValue(fields.referrer_url);
  if (!fields.units.empty()) {
    JValue& list = root.Member("unit");
    for (size_t i = 0; i < fields.units.size(); ++i) {
      JValue& unit = list.Item(static_cast<int>(i));
      unit.Member("begin") = JValue(static_cast<int64_t>(fields.units[i].begin));
      unit.Member("cursor") = JValue(static_cast<int64_t>(fields.units[i].cursor));
      unit.Member("end") = JValue(static_cast<int64_t>(fields.units[i].end));
    }
  }
  root.Member("url") = JValue(fields.url);
  return WriteJson(root);
}

}  // namespace gc
