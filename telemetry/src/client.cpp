#include "telemetry/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <curlpp/Easy.hpp>
#include <curlpp/Exception.hpp>
#include <curlpp/Options.hpp>

#include "core/text.h"
#include "telemetry/protocol.h"

namespace kis::telvo {

namespace {

constexpr std::chrono::milliseconds kTransferLimit{20000};
// The collector answers with a short INI text; a longer reply is not kept.
constexpr size_t kMaxReplyBytes = 0x10000;

using ConnectTimeoutMs = curlpp::OptionTrait<long, CURLOPT_CONNECTTIMEOUT_MS>;
using TimeoutMs = curlpp::OptionTrait<long, CURLOPT_TIMEOUT_MS>;

}  // namespace

bool LocalClient::Send(const TelvoRecord& record) {
  rows_.assign(2, std::string());
  if (!FillPublicRow(publicRow_))
    return false;
  if (!SerializeRow(publicRow_, rows_[0]) || !SerializeRow(record, rows_[1]))
    return false;
  return Post();
}

bool LocalClient::SendRows(const std::vector<std::string>& rows) {
  rows_.assign(1, std::string());
  rows_.insert(rows_.end(), rows.begin(), rows.end());
  FillPublicRow(publicRow_);
  SerializeRow(publicRow_, rows_[0]);
  return Post();
}

bool LocalClient::Post() {
  std::string body;
  if (!BuildBody(rows_, body))
    return false;
  std::wstring url = GetUrl();
  std::string reply;
  if (!HttpPost(url, body, reply, [this] { return Deadline(); }))
    return false;
  return CheckResponse(reply);
}

bool HttpPost(const std::wstring& url, const std::string& body, std::string& reply,
              const std::function<Clock::time_point()>& deadline) {
  curl_global_init(CURL_GLOBAL_ALL);
  auto limit = [&deadline] { return deadline ? deadline() : Clock::time_point::max(); };
  // Never past the stop deadline: the time-outs are cut to what is left of it,
  // and the progress callback ends a transfer that outlives it, also when the
  // deadline was brought forward after the transfer began.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::min(limit() - Clock::now(), Clock::duration(kTransferLimit)));
  if (left.count() <= 0)
    return false;
  try {
    curlpp::Easy request;
    request.setOpt(curlpp::options::Post(true));
    request.setOpt(ConnectTimeoutMs(static_cast<long>(left.count())));
    request.setOpt(TimeoutMs(static_cast<long>(left.count())));
    request.setOpt(curlpp::options::Url(kis::str::Utf8Codec().EncodeToString(url)));
    request.setOpt(curlpp::options::PostFields(body));
    request.setOpt(curlpp::options::PostFieldSize(static_cast<long>(body.size())));
    request.setOpt(curlpp::options::WriteFunction([&reply](char* data, size_t size, size_t count) {
      size_t bytes = size * count;
      if (bytes > kMaxReplyBytes - reply.size())
        return size_t{0};  // ends the transfer as failed
      reply.append(data, bytes);
      return bytes;
    }));
    request.setOpt(curlpp::options::NoProgress(false));
    request.setOpt(curlpp::options::ProgressFunction(
        [&limit](double, double, double, double) { return Clock::now() >= limit() ? 1 : 0; }));
    request.perform();
  } catch (const curlpp::LogicError&) {
    return false;
  } catch (const curlpp::RuntimeError&) {
    return false;
  }
  return true;
}

}  // namespace kis::telvo
