# The project's one version (project() in CMakeLists.txt): Olvex_qdx shows it
# with --version, and every artifact carries it in its name.
target_compile_definitions(Olvex_qdx PRIVATE OLVEX_VERSION="${PROJECT_VERSION}")
