// The door's cost: the clean-article fixture saved through the door against without it (the
// engines then reach the loopback site directly), under each engine, the two ways taking turns
// so that the machine's load falls on both alike; then what a network of its own adds to the
// start of a child. It prints figures; it judges nothing.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "process/child_process.h"
#include "process/own_network.h"
#include "saver/converter.h"
#include "support/files.h"

namespace varrowen {
namespace {

constexpr int kRuns = 10;
constexpr int kStarts = 50;

// What a network of its own adds to an engine's start: a program that ends at once, started
// and waited for each way in turn (and with the name server wkhtmltopdf's network has).
void own_network_cost() {
  using namespace bench;
  if (const auto why = own_network_refused()) {
    std::printf("own network: %s\n", why->c_str());
    return;
  }
  TempDir dir;
  const std::filesystem::path resolver = dir.path() / "resolv.conf";
  write_file(resolver, kOwnNetworkResolverText);
  SpawnOptions plain, own, named;
  own.own_network = OwnNetwork{1, {}};
  named.own_network = OwnNetwork{1, resolver};
  std::vector<double> times[3];
  for (int i = 0; i < kStarts; ++i) {
    int way = 0;
    for (const SpawnOptions* options : {&plain, &own, &named}) {
      const auto start = Clock::now();
      ChildProcess child = ChildProcess::spawn({"/bin/true"}, *options);
      if (child.wait_for(std::chrono::seconds(10)) != 0) std::printf("  (a start failed)\n");
      times[way++].push_back(seconds_since(start) * 1000);
    }
  }
  const char* names[] = {"in our network", "in its own network", "own network, name server"};
  for (int way = 0; way < 3; ++way) {
    const Figures f = figures_of(times[way]);
    std::printf("a child started and ended, %-26s median %.2f ms, mean %.2f ms\n", names[way],
                f.median, f.mean);
  }
}

}  // namespace
}  // namespace varrowen

int main() {
  using namespace varrowen;
  using namespace bench;
  Setup setup;
  const std::string url = setup.serve_article_fixture(VARROWEN_PDF_FIXTURES);
  const std::string authority = file_bytes(setup.server.ca_file());  // the loopback site's
  TempDir out;
  TempDir empty;
  std::printf("door bench: the current-template article fixture, %d saves each way\n", kRuns);
  std::printf("load before: %s\n", load_average().c_str());
  int saved = 0;
  auto save_with = [&](PageEngines& engines) {
    const std::string name = std::to_string(saved++) + ".pdf";
    const auto start = Clock::now();
    const bool ok = convert_page(engines, url, out.path(), name, "Page");
    const double seconds = seconds_since(start);
    std::filesystem::remove(out.path() / name);
    if (!ok) std::printf("  (a save failed)\n");
    return seconds;
  };
  for (const EngineChoice engine : {EngineChoice::wkhtmltopdf, EngineChoice::chromium}) {
    const char* name = engine == EngineChoice::chromium ? "chromium" : "wkhtmltopdf";
    if (engine == EngineChoice::wkhtmltopdf ? !find_converter(empty.path())
                                            : !find_browser(empty.path())) {
      std::printf("%s is not installed: no figures for it\n", name);
      continue;
    }
    EngineSetup door;
    door.search_dir = empty.path();
    door.engine.choice = engine;
    EngineSetup direct = door;
    direct.without_door = true;
    // One command's engines each way: a browser is started once, as a command keeps it.
    PageEngines through(door, authority), around(direct, authority);
    save_with(through);  // starts the browser, reads libraries and fonts from disk
    save_with(around);
    std::vector<double> with_door, without_door;
    for (int i = 0; i < kRuns; ++i) {
      with_door.push_back(save_with(through));
      without_door.push_back(save_with(around));
    }
    const Figures d = figures_of(with_door), n = figures_of(without_door);
    std::printf("%s through the door:  median %.3f s, mean %.3f s per page\n", name, d.median,
                d.mean);
    std::printf("%s without the door:  median %.3f s, mean %.3f s per page\n", name, n.median,
                n.mean);
    std::printf("%s: the door adds %+.1f %% (median; target: at most 3 %%)\n", name,
                (d.median / n.median - 1) * 100);
  }
  own_network_cost();
  std::printf("load after: %s\n", load_average().c_str());
  return 0;
}
