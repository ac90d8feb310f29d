const Family<QString, Provider<std::optional<destination_detail::Entry>>> entryProvider;
