/*
 * Copies the compiled-in configuration into one AppContext and derives the origins that pages load
 * from and may call commands from. The threaded entry point runs the builder on a larger stack,
 * waits for it and moves the result out; either failure there ends the process with code 101.
 */
#include "bridge/app_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>

#include "config/app_config.h"

namespace halvane::shell {

Result<AppContext> build_app_context() {
  AppContext c;
  c.product_name = config::kProductName;
  c.version = config::kVersion;
  // Leading zeros are refused: "1.2.0-rc.1" matches, "01.2.0" does not.
  static const std::regex kSemver(R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$)");
  if (!std::regex_match(c.version, kSemver)) {
    return fail("version \"" + c.version + "\" is not a semantic version");
  }
  c.identifier = config::kIdentifier;
  c.bridge_global = config::kBridgeGlobal;
  c.asset_scheme = config::kAssetScheme;
  c.asset_host = config::kAssetHost;
  c.development = config::kDevelopmentBuild;
  const std::string asset_origin = c.asset_scheme + "://" + c.asset_host;
  // Development pages start from the development server, yet the asset origin stays allowed as
  // well.
  c.start_origin = c.development ? config::kDevOrigin : asset_origin;
  c.access.app_origins.push_back(asset_origin);
  if (c.development) c.access.app_origins.push_back(config::kDevOrigin);
  for (const auto& w : config::kWindows) {
    WindowEntry e;
    e.label = w.label;
    e.url = w.url;
    e.title = w.title;
    e.width = w.width;
    e.height = w.height;
    e.min_width = w.min_width;
    e.min_height = w.min_height;
    e.create = w.create;
    // The configured pointer may be null, in which case the entry keeps its default.
    if (w.data_directory) e.data_directory = w.data_directory;
    c.windows.push_back(e);
  }
  c.assets = &assets::embedded_assets();
  return c;
}

namespace {

struct ContextJob {
  std::optional<AppContext> context;
};

void* context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  auto built = build_app_context();
  if (!built) {
    std::fprintf(stderr, "generated application context failed during creation: %s\n", built.error().message.c_str());
    std::exit(101);
  }
  job->context = std::move(built.value());
  return nullptr;
}

}  // namespace

AppContext build_app_context_on_thread() {
  // Lives on this stack frame, which is sound because the join below outlasts the thread's use of
  // it.
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8388608);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // pthread_create returns its error code and does not set errno.
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::exit(101);
  }
  pthread_setname_np(thread, "gen-context");
  pthread_join(thread, nullptr);
  // The context is set by now: a failed build exits the process inside the thread.
  return std::move(*job.context);
}

}  // namespace halvane::shell
