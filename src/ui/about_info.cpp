/*
 * Gathers what the about window shows: credit texts come through a parameter lookup, and two
 * display numbers come from hashes run through a private random generator. CurrentAboutInfo ties
 * the lookup and both hashes to the loaded project and kernel.
 */
#include "ui/about_info.h"

#include "base/version.h"
#include "natives/script_math.h"
#include "resources/page_loader.h"
#include "resources/project_manager.h"

namespace belno::ui {

uint32_t DisplayId(uint32_t h) {
  natives::TScriptRandom generator;  // not ScriptRandom(): the scripts' sequence stays
  generator.SetState(h ^ 123459876u);
  uint32_t value = 0;
  // The four earlier outputs are drawn and dropped; only the last one assigned survives the loop.
  for (int i = 0; i < 5; ++i) value = generator.Next();
  return value;
}

TAboutInfo MakeAboutInfo(const std::function<std::string(const std::string&)>& param,
                         uint32_t projectHash, uint32_t kernelHash) {
  TAboutInfo info;
  info.title = param("title");
  info.version = param("version");
  info.author = param("author");
  info.mail = param("mail");
  info.web = param("web");
  info.cond = param("cond");
  // Each id is the plain decimal text of the number, with no padding, e.g. 12345 becomes "12345".
  info.appId = std::to_string(DisplayId(projectHash));
  info.kernelId = std::to_string(DisplayId(kernelHash));
  info.labelTitle = std::string("Belno System ver ") + kVersionText;
  return info;
}

TAboutInfo CurrentAboutInfo() {
  return MakeAboutInfo([](const std::string& name) { return PrjManager().GetParam(name); },
                       static_cast<uint32_t>(PrjManager().ProjectHash),
                       static_cast<uint32_t>(KernelHash));
}

}  // namespace belno::ui
