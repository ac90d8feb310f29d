void addBDestinations(DestinationTable& table) {
  table.add<routes::chat::Search>(again);
  table.add<routes::chat::Unknown>(nothing);
  const auto* entry = destination_detail::entryProvider;
}
