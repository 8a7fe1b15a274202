// Document templates and the dialog that starts a new document from one.

export { TemplateDialog, TemplateDialog as TemplateMenu, TemplateRow } from './TemplateDialog';
export type { TemplateRowProps } from './TemplateDialog';
export { NewFromTemplateCommand } from './new-from-template';
export type { NewFromTemplateParams, TemplateProblemReporter } from './new-from-template';
export { TEMPLATES, buildTemplateItems, findTemplate, generateStressTestItems } from './templates';
export type { DocumentTemplate, TemplateItem, TemplateNode } from './templates';
export { WEBSITE_CREATION_TREE } from './website-creation-tree';
