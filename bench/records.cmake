# Until app/CMakeLists.txt links them: yaml-cpp for workflow export arguments, and SQLite for the
# records tests that run the local database's statements on a real file.
target_link_libraries(kivo_app PUBLIC yaml-cpp)
if(TARGET kivo_app_records_tests)
  target_link_libraries(kivo_app_records_tests PRIVATE SQLiteCpp PkgConfig::SQLITE3)
endif()
