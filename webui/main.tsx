// First the start-up steps, then the root store (created as its module
// loads), then the element tree.
import './view/bootstrap/start';
import { rootStore } from './app/store';
import { exposePrintingForAutomation } from './printing/automation';
import { mountInterface } from './app/mount';
import './styles/app.css';
import './styles/widgets.css';

// Only under WebDriver: the printing services for end-to-end scripts.
exposePrintingForAutomation(rootStore);
mountInterface(document.getElementById('root')!);
