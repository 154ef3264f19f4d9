/*
 * xml_config_names.h - name handling shared by the XmlConfigFile sources (private to the store).
 *
 * Names are owned heap copies; an empty name is kept as an empty text, so it still matches itself,
 * while an absent name stays absent and matches nothing.
 */
#ifndef TOLVANE_CONFIG_XML_CONFIG_NAMES_H
#define TOLVANE_CONFIG_XML_CONFIG_NAMES_H

// A malloc'd copy of name (release with free); none for none.
char *XmlConfigNameCopy(const char *name);

// The two names are equal ignoring ASCII case; false when either is absent.
bool XmlConfigNameMatch(const char *a, const char *b);

#endif
