void addADestinations(DestinationTable& table) {
  table.add<routes::chat::Screen>(screenPage);
  table.add<routes::chat::Search>(searchPage).add<routes::chat::Loose>(loosePage);
  // table.add<routes::chat::Orphan>(commentedOut);
}
