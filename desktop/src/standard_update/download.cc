/*
 * Prepares an update with up to three fetches over one client: the descriptor, its signature and
 * the installer. The signature is checked over the received descriptor bytes before they are
 * validated, and the installer's URL, length and digest come from the validated descriptor. A
 * matching installer in the cache skips the third fetch. The prepared slot is written at the end,
 * so an earlier return leaves it as it was.
 */
#include "standard_update/download.h"

#include "standard_update/fetch_bounded.h"
#include "standard_update/minisign_verify.h"
#include "standard_update/policy.h"
#include "standard_update/validate_descriptor.h"
#include "standard_update_cache/installer_match.h"
#include "standard_update_cache/pending_installer.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

void send_progress(const ProgressSink& progress, std::uint8_t percent) {
  if (!progress) return;
  try {
    (void)progress(progress_to_json(UpdateProgress{percent}));
  } catch (...) {
    // A gone web caller must not stop the download.
  }
}

}  // namespace

std::uint8_t download_percent(std::uint64_t received, std::uint64_t total) {
  // received never exceeds total (the cap), so received * 100 cannot overflow
  // for any installer the policy admits; guard anyway for huge totals.
  std::uint64_t percent = received <= UINT64_MAX / 100 ? received * 100 / total : received / (total / 100);
  // A complete transfer still reports 99; 100 is sent after the installer is in place and the slot
  // is filled.
  return static_cast<std::uint8_t>(percent > 99 ? 99 : percent);
}

DownloadOutcome download_standard_update(const UpdaterOptions& options, std::string_view requested_version,
                                         std::uint32_t requested_protocol_major, const UpdaterApp& app,
                                         const OperationLock& lock, const ProgressSink& progress,
                                         std::optional<PreparedUpdate>& prepared_slot, CancelSignal* cancel) {
  DownloadOutcome out;
  auto fail_with = [&out](std::string c) {
    out.code = std::move(c);
    return out;
  };
  // A cancelled fetch sets the flag and leaves the code empty, which lets the caller tell a cancel
  // from an error.
  auto stop = [&out](const FetchOutcome& f) {
    if (f.kind == FetchOutcome::Kind::kAbandoned) {
      out.abandoned = true;
    } else {
      out.code = f.code;
    }
    return out;
  };

  const Policy policy = load_policy(options.policy_text);
  const UpdaterLimits& limits = options.limits;
  auto client = HttpsClient::create(options.transport, limits.connect_timeout_seconds);
  if (!client) return fail_with(code::kNetwork);

  const std::string descriptor_url =
      policy.origin + "/releases/" + std::string(requested_version) + "/standard-update.json";
  auto descriptor_body =
      client->fetch_bounded(descriptor_url, kMaxDescriptorBytes, limits.metadata_timeout_seconds, nullptr, cancel);
  if (descriptor_body.kind != FetchOutcome::Kind::kBody) return stop(descriptor_body);

  auto signature_body = client->fetch_bounded(descriptor_url + ".sig", kMaxSignatureBytes,
                                              limits.metadata_timeout_seconds, nullptr, cancel);
  if (signature_body.kind != FetchOutcome::Kind::kBody) return stop(signature_body);

  // Must come before validation: nothing in the descriptor may be acted on until its signature
  // holds.
  auto verified = verify_descriptor_signature(descriptor_body.body, signature_body.body, policy.public_key);
  if (!verified) return fail_with(code::kInvalidSignature);

  const std::string running_version = app.version();
  auto validated =
      validate_descriptor(descriptor_body.body, requested_version, requested_protocol_major, running_version, policy);
  if (!validated) return fail_with(validated.error().message);
  const Descriptor& descriptor = validated.value();

  const auto installer_path = lock.cache_dir() / "pending.exe";
  if (!cached_installer_matches(installer_path, descriptor)) {
    // The installer goes to "pending.part" as it arrives and is hashed on
    // the way, so the disk work overlaps the transfer and the body is not
    // collected in memory. It takes the name "pending.exe" only once its
    // length and digest match; every other way out removes the part.
    auto writer = PendingInstallerWriter::open(lock);
    if (!writer) return fail_with(writer.error().message);
    // Starting at 0 means that 0 percent is not reported, and a chunk that leaves the whole
    // percent unchanged sends nothing.
    std::uint8_t last_sent = 0;
    ByteObserver observer = [&](std::string_view chunk, std::uint64_t received) {
      writer.value()->append(chunk);
      std::uint8_t percent = download_percent(received, descriptor.bytes);
      if (percent == last_sent) return;
      last_sent = percent;
      send_progress(progress, percent);
    };
    // The descriptor's length is the cap, so a longer body ends the transfer. With kObserveOnly
    // the bytes reach the writer through the observer, not through the outcome's body.
    auto installer = client->fetch_bounded(descriptor.url, descriptor.bytes, limits.installer_timeout_seconds,
                                           &observer, cancel, BodyUse::kObserveOnly);
    if (installer.kind != FetchOutcome::Kind::kBody) return stop(installer);
    auto written = writer.value()->finish();
    // Compared before the write result is looked at, so a wrong digest is reported as kInvalidHash
    // even if storing failed too. A body that is too short passes the cap and is caught here by
    // its length.
    if (!digest_matches(written.length, written.sha256, descriptor)) return fail_with(code::kInvalidHash);
    auto stored = written.stored ? writer.value()->commit() : fail(code::kCache);
    if (!stored) return fail_with(stored.error().message);
  }

  // Filled before 100 is sent, so a listener that reacts to 100 does not run ahead of the slot.
  prepared_slot = PreparedUpdate{descriptor, installer_path};
  send_progress(progress, 100);
  out.descriptor = descriptor;
  return out;
}

}  // namespace halvane::updater
