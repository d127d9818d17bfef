/*
 * Implements the Dialogs and FileOpenDialog conveniences by forwarding to the virtual dialog
 * calls, and splits a filter string into description and pattern pairs.
 */
#include "Dialogs.h"

#include <algorithm>

namespace quil::platform {

void Dialogs::ShowMessage(std::string_view text, std::string_view title, BoxIcon icon) {
  ShowMessage(MessageBoxRequest{std::string(text), std::string(title), icon});
}

void FileOpenDialog::ShowOpen() {
  // The current FileName is passed as the preset name and then replaced by the answer, so a cancel
  // leaves it "".
  FileName = dialogs_->ChooseFileToOpen({FileName, InitDir, Filter, DialogTitle});
}

std::string FileOpenDialog::Open(const std::string &initDir, const std::string &filter,
                                 const std::string &title) {
  FileName.clear();
  InitDir = initDir;
  Filter = filter;
  DialogTitle = title;
  ShowOpen();
  return FileName;
}

std::vector<FilterEntry> ParseFilter(std::string_view filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The <= keeps the empty part after a final bar, so "a|" gives "a" and "".
  while (start <= filter.size()) {
    const std::size_t bar = std::min(filter.find('|', start), filter.size());
    parts.emplace_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<FilterEntry> entries;
  // Only whole pairs count: "a|*.x|b" gives three parts but one entry.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
    entries.push_back({parts[i], parts[i + 1]});
  return entries;
}

} // namespace quil::platform
