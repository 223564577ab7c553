# Who may use whom, checked when the build is configured: core links neither sources nor
# Qt Widgets, sources does not link Qt Widgets (only ui does). The check walks each target's
# link interface to the end, imported targets included, so a library that brings Widgets in
# through another one (Qt's print module does) is caught as well.

# Sets `out` to the targets `target` reaches through its link libraries, each as the chain
# that led to it ("a -> b -> c").
function(_tess_reach target chain out)
  set(_found "")
  get_target_property(_type ${target} TYPE)
  get_target_property(_libs ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(_own ${target} LINK_LIBRARIES)
    if(_own)
      list(APPEND _libs ${_own})
    endif()
  endif()
  foreach(_lib IN LISTS _libs)
    # Private links of a static library stand in its interface as $<LINK_ONLY:...>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _lib "${_lib}")
    if(_lib MATCHES "^\\$<" OR NOT TARGET ${_lib})
      continue()
    endif()
    get_target_property(_alias ${_lib} ALIASED_TARGET)
    if(_alias)
      set(_lib ${_alias})
    endif()
    if(_lib IN_LIST _tess_seen)
      continue()
    endif()
    list(APPEND _tess_seen ${_lib})
    set(_tess_seen "${_tess_seen}" PARENT_SCOPE)
    list(APPEND _found "${chain} -> ${_lib}")
    _tess_reach(${_lib} "${chain} -> ${_lib}" _deeper)
    set(_tess_seen "${_tess_seen}" PARENT_SCOPE)
    list(APPEND _found ${_deeper})
  endforeach()
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# tess_forbid_links(TARGET WHAT PATTERN...): configuration fails when TARGET reaches a target
# whose name matches one of the regular expressions; WHAT names them in the message.
function(tess_forbid_links target what)
  if(NOT TARGET ${target})
    return()
  endif()
  set(_tess_seen "")
  _tess_reach(${target} ${target} _chains)
  set(_bad "")
  foreach(_chain IN LISTS _chains)
    string(REGEX REPLACE "^.* -> " "" _last "${_chain}")
    foreach(_pattern IN LISTS ARGN)
      if(_last MATCHES "${_pattern}")
        list(APPEND _bad "${_chain}")
      endif()
    endforeach()
  endforeach()
  if(_bad)
    list(JOIN _bad "\n  " _text)
    message(FATAL_ERROR "Link rule broken: ${target} must not link ${what}:\n  ${_text}")
  endif()
endfunction()

# The project's rules; ui and the programs may link everything.
function(tess_check_link_rules)
  tess_forbid_links(core "sources or Qt Widgets" "^sources$" "^sources_" "^Qt6?::Widgets$")
  tess_forbid_links(sources "Qt Widgets" "^Qt6?::Widgets$")
endfunction()
